// Running the real cconv program from tests, and glibc's iconv as the peer
// that fixtures are made with.
#pragma once

#include <string>
#include <vector>

namespace cconvtest {

struct Result {
    std::string out;
    std::string err;
    int status = -1;
};

std::string cconvPath();
std::string samples();
std::string sample(const std::string &name);

// Runs cconv with args; standard input from in, standard error to a pseudo
// terminal when errTerminal is set (for --progress).
Result run(const std::vector<std::string> &args, const std::string &in = "", bool errTerminal = false);

// text converted by glibc's iconv(3), with the final reset of a stateful
// encoder; false when glibc does not know a name or cannot convert all of it.
bool glibcConvert(const std::string &to, const std::string &from, const std::string &text, std::string *out);

// Runs a program from PATH with args and returns its standard output, or
// false when it cannot be run or fails.
bool runTool(const std::vector<std::string> &args, std::string *out);

bool toolInstalled(const std::string &path);

}  // namespace cconvtest
