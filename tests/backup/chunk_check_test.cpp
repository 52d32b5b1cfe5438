// Pieces deflated apart joined into one stream: libdeflate's pieces each end in a final block,
// which the check turns into an ordinary one followed by an empty stored block.
#include "backup/chunk_check.h"
#include "backup/chunk_deflate.h"
#include "backup/inflate_check.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>
#include <zlib.h>

namespace vardelo::backup {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(std::size_t size, int seed) {
    std::string data;
    for (int i = seed; data.size() < size; ++i)
        data += "INSERT INTO t VALUES (" + std::to_string(i * 7919 % 100003) + ",'cliente " +
                std::to_string(i % 97) + "');\n";
    data.resize(size);
    return Bytes(data.begin(), data.end());
}

Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes data(size);
    for (std::uint8_t& byte : data)
        byte = static_cast<std::uint8_t>(random());
    return data;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// zlib inflating the whole stream in one go, as an unzip would.
Bytes inflateWhole(const Bytes& stream, std::size_t expected) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(expected + 1);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    EXPECT_EQ(result, Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

const DeflateCodec kLibdeflate = codecFor(Compression::Normal);

// Pieces whose final blocks are of every type, in several orders, each joined and the whole
// stream inflated by zlib and by the archive check's ISA-L.
TEST(ChunkCheck, LibdeflatePiecesJoinIntoOneStreamWhateverTheirLastBlock) {
    struct Piece {
        const char* what;
        Bytes data;
        int finalType; // the block libdeflate ends it with
    };
    const Piece pieces[] = {
        {"text", text(300'000, 1), 2},
        {"random", randomBytes(100'000, 2), 0},
        {"one letter over and over", Bytes(500, 'x'), 1},
        {"text then random", text(200'000, 4) + randomBytes(70'000, 5), 0},
        {"random then text", randomBytes(70'000, 6) + text(200'000, 7), 2},
    };
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4}, {2, 4, 1, 3, 0}, {3, 3, 2}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        Bytes stream, whole;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Piece& piece = pieces[order[i]];
            SCOPED_TRACE(piece.what);
            const bool last = i + 1 == order.size();
            ByteBuffer out;
            deflateChunk(kLibdeflate, piece.data, {}, last, out);
            const ChunkCheck check = checkChunk(kLibdeflate, piece.data, {}, last, out);
            EXPECT_EQ(check.failure, "");
            if (!last) {
                EXPECT_EQ(check.finalBlockType, piece.finalType);
                ASSERT_GE(out.size(), 4u);
                EXPECT_EQ(Bytes(out.data() + out.size() - 4, out.data() + out.size()),
                          (Bytes{0x00, 0x00, 0xFF, 0xFF}));
            }
            stream.insert(stream.end(), out.data(), out.data() + out.size());
            whole = whole + piece.data;
        }
        EXPECT_TRUE(inflateWhole(stream, whole.size()) == whole);
        InflateCheck isal;
        isal.feed(stream);
        EXPECT_NO_THROW(isal.end());
        EXPECT_EQ(isal.size(), whole.size());
        EXPECT_EQ(isal.crc(), chunkCrc(whole));
    }
}

// A piece that does not give its chunk back fails the check and is left as it was, at both
// levels: damaged, cut short, longer than its chunk, or the last piece not ending the stream.
TEST(ChunkCheck, APieceThatDoesNotGiveItsChunkBackFails) {
    const Bytes data = text(200'000, 9) + randomBytes(5000, 10);
    const Bytes dictionary = text(32768, 11);
    struct Case {
        const char* what;
        std::function<void(Bytes& piece, Bytes& input, bool& last)> spoil;
    };
    const Case cases[] = {
        {"a byte flipped", [](Bytes& piece, Bytes&, bool&) { piece[piece.size() / 3] ^= 0x10; }},
        {"cut short", [](Bytes& piece, Bytes&, bool&) { piece.resize(piece.size() - 100); }},
        {"longer than its chunk", [](Bytes&, Bytes& input, bool&) { input.pop_back(); }},
        {"not the chunk", [](Bytes&, Bytes& input, bool&) { input[1000] ^= 1; }},
        {"the last piece made as a middle one", [](Bytes&, Bytes&, bool& last) { last = true; }},
    };
    for (const DeflateCodec codec : {kLibdeflate, codecFor(Compression::Rapida)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(codec.library == DeflateCodec::Library::Isal
                                         ? "isal, "
                                         : "libdeflate, ") +
                         c.what);
            const bool madeLast = false;
            ByteBuffer made;
            deflateChunk(codec, data, dictionary, madeLast, made);
            if (codec.library == DeflateCodec::Library::Libdeflate &&
                std::string(c.what) == "the last piece made as a middle one")
                continue; // libdeflate's pieces are whole streams until joined
            Bytes piece(made.data(), made.data() + made.size());
            Bytes input = data;
            bool last = madeLast;
            c.spoil(piece, input, last);
            ByteBuffer checked;
            checked.resize(piece.size());
            std::copy(piece.begin(), piece.end(), checked.data());
            const ChunkCheck check = checkChunk(codec, input, dictionary, last, checked);
            EXPECT_NE(check.failure, "");
            EXPECT_TRUE(Bytes(checked.data(), checked.data() + checked.size()) == piece);
        }
    }
}

} // namespace
} // namespace vardelo::backup
