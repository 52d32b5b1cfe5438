#pragma once

#include <string>
#include <string_view>

namespace vardelo::backup {

// Text from outside the program (a dump tool's messages, a server's answer) as UTF-8, line by
// line: a line that is UTF-8 stays as it is, and one that is not is read as Latin-1, which is
// what gbak and mysqldump print under a Latin-1 locale or server. A UTF-8 line cut inside its
// last character (a length limit) loses that character's bytes.
std::string utf8Lines(std::string_view text);

} // namespace vardelo::backup
