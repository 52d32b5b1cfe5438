// The reply reader over the bytes of a control connection, and the replies it reads: how a
// reply ends, what it may cost, and the PWD and SIZE answers read from them.
#include "offsite/ftp_reply.h"

#include <gtest/gtest.h>

namespace vardelo::offsite {
namespace {

// Feeds the bytes to one reader in slices of `piece` (substr shortens the last one) and collects
// the replies completed on the way. The reader has to carry a half line or half reply from one
// feed to the next; input that ends inside a reply fails the pending() check.
std::vector<FtpReply> readAll(std::string_view bytes, std::size_t piece = 1) {
    FtpReplyReader reader;
    std::vector<FtpReply> replies;
    for (std::size_t i = 0; i < bytes.size(); i += piece)
        reader.feed(bytes.substr(i, piece), replies);
    EXPECT_FALSE(reader.pending());
    return replies;
}

TEST(ReplyReader, FramesSingleAndMultiLineRepliesInAnyPieces) {
    const std::string bytes = "220-Bem-vindo\r\n"
                              "   texto qualquer\r\n"
                              "220-ainda\r\n"
                              "230 nao termina: outro codigo\r\n"
                              "220 pronto\r\n"
                              "331 senha\n"
                              "200\r\n";
    // Pieces of 1 split each CR LF between two feeds, 3 cuts at shifting places, and 1000 exceeds
    // the input, so a single feed has to yield the three replies.
    for (std::size_t piece : {1u, 3u, 1000u}) {
        const auto replies = readAll(bytes, piece);
        ASSERT_EQ(replies.size(), 3u) << piece;
        EXPECT_EQ(replies[0].code, 220);
        // "220-" opens a reply that runs until a line with the same code and a blank, so the "230
        // " line is mere text inside it. Lines are joined by LF, their CR dropped.
        EXPECT_EQ(replies[0].text, "220-Bem-vindo\n   texto qualquer\n220-ainda\n"
                                   "230 nao termina: outro codigo\n220 pronto");
        EXPECT_EQ(replies[0].firstLine(), "220-Bem-vindo");
        EXPECT_EQ(replies[1].code, 331);
        EXPECT_EQ(replies[2].code, 200);
        EXPECT_TRUE(replies[2].positive());
    }
    // A line without a code still completes a reply, with code 0, so the reader does not stay
    // pending on it.
    const auto odd = readAll("sem codigo\r\n");
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].code, 0);
}

// An endless "220-" reply stops costing memory at the cap; a reply cut by the end of the
// connection stays pending, never complete.
TEST(ReplyReader, CapsAReplyAndTellsAnUnfinishedOne) {
    FtpReplyReader reader(1024);
    std::vector<FtpReply> replies;
    // Each line has 106 bytes (4 + 100 + CR LF), so the cap of 1024 is passed at about the tenth.
    // The bound of 100 ends the loop should the cap never trip.
    const std::string line = "220-" + std::string(100, 'x') + "\r\n";
    for (int i = 0; i < 100 && !reader.overflowed(); ++i)
        reader.feed(line, replies);
    EXPECT_TRUE(reader.overflowed());
    EXPECT_TRUE(replies.empty());
    // This line would close the reply, but after an overflow the reader hands out nothing more.
    reader.feed("220 fim\r\n", replies);
    EXPECT_TRUE(replies.empty());

    FtpReplyReader cut;
    cut.feed("220-hello\r\n", replies);
    EXPECT_TRUE(cut.pending());
    EXPECT_TRUE(replies.empty());

    FtpReplyReader longLine(64);
    longLine.feed(std::string(65, 'a'), replies);
    EXPECT_TRUE(longLine.overflowed());
}

TEST(ReplyText, FolderOfPwdAndSize) {
    // Inside the quotes a doubled quote stands for one: of the three after aspas, two give the
    // quote in the name and the third closes the path.
    for (const auto& [reply, folder] : {
             std::pair{FtpReply{257, "257 \"/a b\" is the current directory"}, "/a b"},
             std::pair{FtpReply{257, "257 \"/com \"\"aspas\"\"\" here"}, "/com \"aspas\""},
             std::pair{FtpReply{257, "257 no quotes"}, ""},
             std::pair{FtpReply{257, "257 \"/sem fim\n\" no"}, ""},
             std::pair{FtpReply{550, "550 \"/x\""}, ""},
         })
        EXPECT_EQ(folderOfPwdReply(reply), folder) << reply.text;
}

// A 213 that cannot be read is no size at all: only 500/502 mean a server without SIZE.
TEST(ReplyText, SizeAnswers) {
    using Kind = SizeAnswer::Kind;
    const struct {
        FtpReply reply;
        Kind kind;
        long long bytes;
    } cases[] = {
        {{213, "213 3145728"}, Kind::Known, 3145728},
        {{213, "213 0 "}, Kind::Known, 0},
        {{213, "213-File size follows\n213 594"}, Kind::Known, 594},
        {{213, "213-File size follows\n 77\n213 abc"}, Kind::Unreadable, -1},
        {{213, "213 abc"}, Kind::Unreadable, -1},
        {{213, "213"}, Kind::Unreadable, -1},
        {{213, "213 -5"}, Kind::Unreadable, -1},
        {{213, "213 12abc"}, Kind::Unreadable, -1},
        {{213, "213 99999999999999999999999"}, Kind::Unreadable, -1},
        {{500, "500 Unknown command"}, Kind::NotSupported, -1},
        {{502, "502 Command not implemented"}, Kind::NotSupported, -1},
        {{550, "550 12"}, Kind::Missing, -1},
        {{504, "504 SIZE not allowed in ASCII mode"}, Kind::Refused, -1},
        {{0, "garbage"}, Kind::Refused, -1},
    };
    for (const auto& c : cases) {
        const SizeAnswer answer = sizeOfReply(c.reply);
        EXPECT_EQ(answer.kind, c.kind) << c.reply.text;
        EXPECT_EQ(answer.bytes, c.bytes) << c.reply.text;
    }
}

} // namespace
} // namespace vardelo::offsite
