/*
 * Deflates about 300 kB of generated SQL text into one stream, derives a shortened, an extended
 * and a corrupted copy, and feeds each to a fresh InflateCheck piece by piece. Intact streams must
 * yield the text's size and CRC; the others must throw an InflateError whose message holds the
 * expected words.
 */
#include "backup/chunk_deflate.h"
#include "backup/inflate_check.h"

#include <gtest/gtest.h>
#include <vector>

namespace vardelo::backup {
namespace {

// The check's inflater, fed as the packer and the archive reader feed it: in pieces of any size.
TEST(InflateCheck, CountsWhatComesOutAndRefusesAnythingButOneWholeStream) {
    std::string text;
    // The multiplication scatters the numbers so rows differ irregularly: i = 13 gives 102947 %
    // 100003 = 2944.
    for (int i = 0; text.size() < 300'000; ++i)
        text += "INSERT INTO item VALUES (" + std::to_string(i * 7919 % 100003) + ");\n";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    ByteBuffer deflated;
    deflateChunk(codecFor(Compression::Normal), bytes, {}, true, deflated);
    const std::vector<std::uint8_t> stream(deflated.data(), deflated.data() + deflated.size());

    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::size_t piece;
        const char* failure; // nullptr: the text comes back
    };
    // What remains is a valid beginning, so only end() can tell that the stream is unfinished.
    std::vector<std::uint8_t> cut(stream.begin(), stream.end() - 10);
    std::vector<std::uint8_t> trailing = stream;
    trailing.push_back('x');
    std::vector<std::uint8_t> reserved = stream;
    // Deflate reads low bits first: bit 0 is the final flag, bits 1 and 2 give type 3.
    reserved[0] = 0x07; // a final block of the reserved type
    const Case cases[] = {
        {"whole", stream, stream.size(), nullptr},
        {"byte by byte", stream, 1, nullptr},
        {"in odd pieces", stream, 4099, nullptr},
        {"cut short", cut, 4099, "incompletos"},
        {"data after the end", trailing, stream.size(), "há dados após o fim"},
        {"not deflate", reserved, 100, "corrompidos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InflateCheck check;
        try {
            // The last piece is clamped, since subspan() past the end is undefined.
            for (std::size_t at = 0; at < c.data.size(); at += c.piece)
                check.feed(std::span(c.data).subspan(at, std::min(c.piece, c.data.size() - at)));
            check.end();
            EXPECT_EQ(c.failure, nullptr) << "accepted";
            EXPECT_EQ(check.size(), text.size());
            EXPECT_EQ(check.crc(), chunkCrc(bytes));
        } catch (const InflateError& e) {
            // Must stop a null failure here, because find() below cannot take a null pointer.
            ASSERT_NE(c.failure, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.failure), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace vardelo::backup
