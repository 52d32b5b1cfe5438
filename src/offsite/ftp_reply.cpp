/*
 * Cuts the byte stream of an FTP control connection into replies and reads the answers to PWD and
 * SIZE out of them. feed() gathers bytes in line_ until a line feed, endLine() moves the finished
 * line into reply_ through add(), and a completed reply goes to the caller's vector. Partial lines
 * and open multi-line replies stay in the reader between calls, so bytes must be fed in the order
 * received.
 */
#include "offsite/ftp_reply.h"

#include <charconv>

namespace vardelo::offsite {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The code of a line that begins with three digits, else 0.
int codeOf(std::string_view line) {
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]))
        return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

} // namespace

std::string FtpReply::firstLine() const {
    return text.substr(0, text.find('\n'));
}

void FtpReplyReader::feed(std::string_view bytes, std::vector<FtpReply>& done) {
    while (!bytes.empty() && !overflowed_) {
        const auto end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // Checked before the piece is copied, so one oversized piece is not stored first. Nothing
        // sets overflowed_ back, so later calls take no bytes.
        if (reply_.text.size() + line_.size() + piece.size() > cap_) {
            overflowed_ = true;
            line_.clear();
            reply_ = {};
            return;
        }
        line_.append(piece);
        if (end == std::string_view::npos)
            return;
        endLine(done);
        bytes.remove_prefix(end + 1);
    }
}

void FtpReplyReader::endLine(std::vector<FtpReply>& done) {
    // The CR may have come in an earlier piece than the LF, so it is removed only once the line is
    // whole.
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    const std::string_view line = line_;
    const int code = codeOf(line);
    if (!inMultiLine_) {
        reply_ = {};
        reply_.code = code;
        add(line);
        // A line without a code is a complete reply of code 0; only a code followed by "-" opens a
        // multi-line one. After "213-File size follows", the line "213 594" closes it, while "214
        // x" is just more text.
        inMultiLine_ = code != 0 && line.size() > 3 && line[3] == '-';
    } else {
        add(line);
        // The last line repeats the first one's code followed by a blank (or nothing).
        if (code == reply_.code && (line.size() == 3 || line[3] == ' '))
            inMultiLine_ = false;
    }
    line_.clear();
    if (!inMultiLine_) {
        done.push_back(std::move(reply_));
        // A moved-from reply has no guaranteed content, so it is reset for the next one.
        reply_ = {};
    }
}

void FtpReplyReader::add(std::string_view line) {
    if (!reply_.text.empty())
        reply_.text += '\n';
    reply_.text.append(line);
}

std::string folderOfPwdReply(const FtpReply& reply) {
    if (reply.code != 257)
        return {};
    const std::string& text = reply.text;
    const auto open = text.find('"');
    if (open == std::string::npos)
        return {};
    std::string folder;
    for (std::size_t i = open + 1; i < text.size() && text[i] != '\n'; ++i) {
        if (text[i] == '"') {
            // A doubled quote is one quote of the name: 257 "/a""b" gives /a"b.
            if (i + 1 < text.size() && text[i + 1] == '"') {
                folder += '"';
                ++i;
                continue;
            }
            return folder;
        }
        folder += text[i];
    }
    return {}; // no closing quote on that line
}

SizeAnswer sizeOfReply(const FtpReply& reply) {
    SizeAnswer answer;
    answer.reply = reply.firstLine();
    if (reply.code == 500 || reply.code == 502) {
        answer.kind = SizeAnswer::Kind::NotSupported;
        return answer;
    }
    if (reply.code == 550) {
        answer.kind = SizeAnswer::Kind::Missing;
        return answer;
    }
    if (reply.code != 213)
        return answer;
    // Set first, so each early return below reports a 213 whose size could not be read.
    answer.kind = SizeAnswer::Kind::Unreadable;
    const auto lastBreak = reply.text.rfind('\n');
    const std::string_view line =
        std::string_view(reply.text).substr(lastBreak == std::string::npos ? 0 : lastBreak + 1);
    answer.reply = std::string(line);
    // The shortest usable line is "213 " plus one character, so the value starts at index 4.
    if (line.size() < 5 || codeOf(line) != 213 || line[3] != ' ')
        return answer;
    long long size = -1;
    const char* first = line.data() + 4;
    const char* last = line.data() + line.size();
    const auto [end, error] = std::from_chars(first, last, size);
    // from_chars accepts a minus sign and reports values too large for long long, hence both
    // tests. It skips no leading blanks, so two blanks before the digits make the size unreadable.
    if (error != std::errc() || end == first || size < 0)
        return answer;
    for (const char* rest = end; rest != last; ++rest)
        if (*rest != ' ')
            return answer;
    answer.kind = SizeAnswer::Kind::Known;
    answer.bytes = size;
    return answer;
}

} // namespace vardelo::offsite
