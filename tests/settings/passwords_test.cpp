/*
 * Checks how passwords travel through the settings file: protected by a SecretBox on save and
 * opened again on load. writeSettingsFile stores them, while readSettingsFile and CarregaConfig
 * read them back, and both directions need the same key file. A password that cannot be opened
 * loads as empty with a warning, and readSettingsFile also lists it in unreadable. Handing that
 * set to the next save keeps the stored text instead of replacing it with the empty value. Plain
 * text written by hand is accepted without a key.
 */
#include "platform/secret_box.h"
#include "settings/carrega_config.h"
#include "settings/settings_file.h"
#include "support/ci_skip.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardelo::settings {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

SettingsText withPasswords() {
    SettingsText v;
    v[Setting::Senha] = "senha do banco";
    v[Setting::FtpSenha] = "s3nh@ ftp";
    return v;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(SettingsPasswords, AreStoredProtectedAndReadBackInPlainForm) {
    TempDir dir;
    // The folder "chave" does not exist yet, so it has to be made along with the key.
    platform::SecretBox secrets(dir / "chave" / "key");
    writeSettingsFile(dir / "copia.ini", withPasswords(), secrets);

    // Searches the raw bytes, because a read through the settings functions would open the
    // passwords again.
    std::string file = readFile(dir / "copia.ini");
    EXPECT_FALSE(contains(file, "senha do banco")) << file;
    EXPECT_FALSE(contains(file, "s3nh@ ftp")) << file;

    SettingsFileLoad read = readSettingsFile(dir / "copia.ini", secrets);
    EXPECT_EQ(read.values[Setting::Senha], "senha do banco");
    EXPECT_EQ(read.values[Setting::FtpSenha], "s3nh@ ftp");
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(CarregaConfig(dir / "copia.ini", secrets).values.CfgFtpSenha, "s3nh@ ftp");
}

TEST(SettingsPasswords, APlainPasswordWrittenByHandIsUsedAsItIs) {
    TempDir dir;
    // Both sections name their key SENHA, so the section alone decides which setting a value
    // belongs to.
    writeFile(dir / "copia.ini", "[CONFIG]\nSENHA=masterkey\n[FTP]\nSENHA=aberta\n");
    // No key file exists: a plain value must not need one.
    platform::SecretBox secrets(dir / "key");
    SettingsFileLoad read = readSettingsFile(dir / "copia.ini", secrets);
    EXPECT_EQ(read.values[Setting::Senha], "masterkey");
    EXPECT_EQ(read.values[Setting::FtpSenha], "aberta");
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "key"));
}

TEST(SettingsPasswords, AValueProtectedWithAnotherKeyLoadsEmptyWithAWarning) {
    TempDir dir;
    // The temporary SecretBox leaves its key file behind under "a", and nothing below uses that
    // key to open the file.
    writeSettingsFile(dir / "copia.ini", withPasswords(), platform::SecretBox(dir / "a" / "key"));
    platform::SecretBox otherKey(dir / "b" / "key");
    // Protecting any text makes the second key file exist, so the load below meets a different key
    // and not a missing one.
    otherKey.protect("creates the second key");

    ConfigLoad load = CarregaConfig(dir / "copia.ini", otherKey);
    EXPECT_EQ(load.values.CfgFtpSenha, "");
    // CarregaConfig gives one warning for this file, while readSettingsFile below gives two, for
    // both passwords. The counts are fixed, so a change in which passwords each one opens shows up
    // here.
    ASSERT_EQ(load.warnings.size(), 1u);
    EXPECT_TRUE(contains(load.warnings[0], "[FTP] SENHA")) << load.warnings[0];
    EXPECT_TRUE(contains(load.warnings[0], (dir / "copia.ini").string())) << load.warnings[0];

    SettingsFileLoad read = readSettingsFile(dir / "copia.ini", otherKey);
    EXPECT_EQ(read.values[Setting::Senha], "");
    EXPECT_EQ(read.values[Setting::FtpSenha], "");
    EXPECT_EQ(read.warnings.size(), 2u);
    EXPECT_TRUE(read.unreadable.contains(Setting::Senha));
    EXPECT_TRUE(read.unreadable.contains(Setting::FtpSenha));
}

TEST(SettingsPasswords, AnUnreadablePasswordSavedUntouchedKeepsItsStoredValue) {
    TempDir dir;
    const std::filesystem::path ini = dir / "copia.ini";
    writeSettingsFile(ini, withPasswords(), platform::SecretBox(dir / "a" / "key"));
    const std::string before = readFile(ini);
    platform::SecretBox otherKey(dir / "b" / "key");

    SettingsFileLoad read = readSettingsFile(ini, otherKey);
    // Both passwords are empty in this copy because otherKey could not open them. Senha stays in
    // the unreadable set, which tells the save that its empty value means "keep what is stored"
    // and not "clear it".
    SettingsText values = read.values;
    values[Setting::Usuario] = "outro";
    values[Setting::FtpSenha] = "digitada";
    read.unreadable.erase(Setting::FtpSenha); // the user typed a new FTP password
    writeSettingsFile(ini, values, otherKey, read.unreadable);

    const std::string after = readFile(ini);
    // Cuts out the text from the first match of start up to the line end, so a stored value can be
    // compared without the lines around it.
    auto line = [](const std::string& file, const std::string& start) {
        const auto at = file.find(start);
        return at == std::string::npos ? std::string() : file.substr(at, file.find('\n', at) - at);
    };
    // otherKey cannot open this password, so equal text means that the stored form was copied and
    // not protected anew.
    EXPECT_EQ(line(after, "SENHA="), line(before, "SENHA=")); // [CONFIG] comes first
    EXPECT_TRUE(contains(after, "USUARIO=outro"));
    EXPECT_EQ(readSettingsFile(ini, otherKey).values[Setting::FtpSenha], "digitada");
}

// The notices' SMTP password follows the same rules as the others.
TEST(SettingsPasswords, TheSmtpPasswordIsProtectedAndKeptWhenItCannotBeOpened) {
    TempDir dir;
    const std::filesystem::path ini = dir / "copia.ini";
    SettingsText values;
    values[Setting::AvisoSmtpSenha] = "smtp s3nha";
    platform::SecretBox mine(dir / "a" / "key");
    writeSettingsFile(ini, values, mine);
    const std::string before = readFile(ini);
    EXPECT_FALSE(contains(before, "smtp s3nha")) << before;
    EXPECT_EQ(readSettingsFile(ini, mine).values[Setting::AvisoSmtpSenha], "smtp s3nha");
    EXPECT_EQ(CarregaConfig(ini, mine).values.CfgAvisoSmtpSenha, "smtp s3nha");

    platform::SecretBox otherKey(dir / "b" / "key");
    SettingsFileLoad read = readSettingsFile(ini, otherKey);
    EXPECT_TRUE(read.unreadable.contains(Setting::AvisoSmtpSenha));
    EXPECT_EQ(read.values[Setting::AvisoSmtpSenha], "");
    // Changes a setting that is no password, so that the save has something new to write while the
    // password is carried over.
    read.values[Setting::AvisoDe] = "backup@loja";
    writeSettingsFile(ini, read.values, otherKey, read.unreadable);
    // Reads with the first key, the one that can open the password: getting the plain text back
    // proves that the stored form came through a save made with another key.
    EXPECT_EQ(readSettingsFile(ini, mine).values[Setting::AvisoSmtpSenha], "smtp s3nha");
    EXPECT_EQ(readSettingsFile(ini, mine).values[Setting::AvisoDe], "backup@loja");
}

// A key file anyone could have read or replaced cannot be trusted: loading
// ignores the passwords with a warning, and saving is refused before the
// file is touched.
void expectKeyFileRefused(void (*spoil)(const std::filesystem::path& key), const char* reason) {
    TempDir dir;
    platform::SecretBox secrets(dir / "key");
    writeSettingsFile(dir / "copia.ini", withPasswords(), secrets);
    const std::string saved = readFile(dir / "copia.ini");
    // The good save comes first, so the key and the protected values exist before the key file is
    // spoiled. The same SecretBox is used afterwards, so the key file must be checked again on use
    // and not just when it is made.
    spoil(dir / "key");

    ConfigLoad load = CarregaConfig(dir / "copia.ini", secrets);
    EXPECT_EQ(load.values.CfgFtpSenha, "");
    ASSERT_EQ(load.warnings.size(), 1u);
    EXPECT_TRUE(contains(load.warnings[0], reason)) << load.warnings[0];

    // With a different Gbak, a save that wrote anything before the refusal would show in the final
    // comparison with saved.
    SettingsText changed = withPasswords();
    changed[Setting::Gbak] = "/outra";
    // Catches the exception by hand because its text is checked too; an exception of another type
    // leaves the function and fails the test.
    try {
        writeSettingsFile(dir / "copia.ini", changed, secrets);
        ADD_FAILURE() << "saved with an unsafe key file";
    } catch (const platform::SecretError& e) {
        EXPECT_TRUE(contains(e.what(), reason)) << e.what();
    }
    EXPECT_EQ(readFile(dir / "copia.ini"), saved);
}

TEST(SettingsPasswords, AKeyFileOthersCanReadIsRefused) {
    // The lambda captures nothing, so it converts to the plain function pointer that the helper
    // takes. Mode 0644 lets group and others read the key.
    expectKeyFileRefused(
        [](const std::filesystem::path& key) { ASSERT_EQ(::chmod(key.c_str(), 0644), 0); },
        "chmod 600");
}

TEST(SettingsPasswords, AKeyFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        VARDELO_SKIP_OR_FAIL("only root can give the key file to another user");
    // Root can open the file whoever owns it, so the refusal must come from comparing the owner
    // and not from a failed open.
    expectKeyFileRefused(
        [](const std::filesystem::path& key) { ASSERT_EQ(::chown(key.c_str(), 65534, 65534), 0); },
        "pertence a outro usuário");
}

} // namespace
} // namespace vardelo::settings
