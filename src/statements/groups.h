// Groups and options: the two selection sets of the InstallContext (group letters and
// option-number ranges), the operations on them, the @GETGROUPS and @GETOPTION dialog
// blocks, and the built-in procedures that set, clear and flush both.
//
// File entries (@GROUP, @OPTION clauses) and the expression tests "[= @GROUP" and
// "[= @OPTION" read the sets through f_setgroups and set_option with operation 0.
#pragma once
#include <cstdint>

struct InstallContext;
struct Variable;

// One range of selected option numbers; the list is newest first.
struct OptionNode {
  uint16_t low;
  uint16_t high;
  OptionNode* next;
};

// Operations of f_setgroups and set_option.
enum : int { SEL_TEST = 0, SEL_ADD = 1, SEL_REMOVE = 2, SEL_FLUSH = 3 };

constexpr int GROUP_MAX = 26;          // items of one @GETGROUPS block
constexpr int OPTION_ITEMS_MAX = 600;  // items of one @GETOPTION block
constexpr int DESCRIPTION_MAX = 76;    // characters of an item's description
constexpr int DESCRIPTION_MAX_CHECKBOX = 73;
constexpr int DESCRIPTION_BUFFER = 80;

// Group letter (upper-cased first): test gives 1 when selected; add appends it when not
// present; remove takes it out (the last letter fills its place); flush drops the
// selection, which then no longer exists (every @GROUP clause passes). Bytes that are
// no letters are never stored. Results other than of test are 0.
int f_setgroups(InstallContext* context, int letter, int operation);
// Option range low..high: test gives 1 when one node holds the whole range; set adds a
// node unless one holds it; clear takes the numbers out of every node (splitting one
// where needed); flush frees all. Any other operation is fatal.
int set_option(InstallContext* context, uint16_t low, uint16_t high, int operation);
int set_option_wrap(InstallContext* context, uint16_t n, int operation);

// The dialog blocks, called after @GETGROUPS and @GETOPTION.
void get_groups(InstallContext* context);
void get_options(InstallContext* context);

// Built-in procedures @SETGROUP, @CLEARGROUP, @FLUSHGROUPS, @SETOPTION, @CLEAROPTION and
// @FLUSHOPTIONS (handlers of the variable store).
void setgroup_handler(InstallContext* context, Variable* self);
void cleargroup_handler(InstallContext* context, Variable* self);
void flushgroups_handler(InstallContext* context, Variable* self);
void setoption_handler(InstallContext* context, Variable* self);
void clearoption_handler(InstallContext* context, Variable* self);
void flushoptions_handler(InstallContext* context, Variable* self);

// Connects the group and option tests of expressions (vars/links.h) to these sets.
void link_groups();
