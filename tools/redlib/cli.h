// The command line every command of the library tool shares: the usage texts and the
// form of a usage error (GNU conventions: help on stdout with exit 0, errors on stderr
// with the program's name and exit 2).
#pragma once
#include <cstdio>
#include <string>

// The usage of one command (synopsis and what its options mean), or of the whole tool
// when the command is empty.
void print_usage(std::FILE* out, const std::string& command);

// A usage error: "redlib COMMAND: MESSAGE" and the command's usage on stderr. Returns 2,
// the exit code of a usage error.
int usage_error(const std::string& command, const std::string& message);

// Every line the tool prints on stderr: formatted as printf does, then with every control
// byte (but line feed and tab) shown as \xNN, so that a host file name or a member name
// can never put an escape sequence on the user's terminal.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
