// Output drive and subdirectory: the @GETOUTDRIVE block (the list of suitable drives,
// @SUPPRESS, the access-rights loop), the @GETSUBDIR block (the directory question and
// the normalisation of its answer to \DIR\) and the hard-disk-or-floppy question that
// settles, once per output drive, whether the drive takes labelled output floppies.
#pragma once
#include <string>

struct InstallContext;

// The blocks, called after @GETOUTDRIVE and @GETSUBDIR (@GETDIR).
void get_out_drive(InstallContext* context);
void get_subdir(InstallContext* context);

// Drive index 0..25: when its removable word is still undetermined (-1), decides it
// from @ASSUMEHARDDISK or by asking the user. The caller sets the drive's type-asked
// flag afterwards.
void ask_drive_type(InstallContext* context, int drive);

// The @SUBDIR form of an answer: upper case, leading and trailing backslash, "\" for
// an empty answer.
std::string normalise_subdir(const char* answer);

constexpr int SUBDIR_ANSWER = 100;  // the answer buffer: 99 characters and the end
constexpr int SUBDIR_PROMPT = 100;  // characters of a @PROMPT text that are used
