// The variable store: hashing into 211 buckets, case-insensitive names, hiding by
// later records, handlers on lookup, removal of one type.
#include "common/run_end.h"
#include "script/script.h"
#include "script/state.h"
#include "vars/vars_fixture.h"

namespace {

TEST_F(VarsTest, HashBuckets) {
  // Long names exercise the folding of the hash's top nibble.
  const struct { const char* name; unsigned bucket; } cases[] = {
      {"@A", 65}, {"NAME", 60}, {"@NAME", 60}, {"@name", 60}, {"@STARTUPDIR", 18},
      {"@WINDOWSEMSFRAME", 6}, {"REQUIRES_HARDDISK", 54}, {"@", 64}, {"LABEL_AGAIN", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(var_hash(c.name), c.bucket) << c.name;
}

TEST_F(VarsTest, NamesAreStoredUpperAndFoundInAnyCase) {
  Variable* v = insert_var("@StartupDir", VAR_DIR, VAR_READ_ONLY | VAR_SIMULATE_OK);
  EXPECT_STREQ(v->name, "@STARTUPDIR");
  EXPECT_EQ(v->flags, VAR_READ_ONLY | VAR_SIMULATE_OK);
  EXPECT_EQ(lookup_var("@startupdir"), v);
  EXPECT_EQ(lookup_var("@STARTUPDIR"), v);
  EXPECT_EQ(variable_store.buckets[var_hash("@STARTUPDIR")], v);
  // Same bucket, different name.
  Variable* plain = insert_var("STARTUPDIR", VAR_INTEGER, 0);
  EXPECT_EQ(lookup_var("@STARTUPDIR"), v);
  EXPECT_EQ(lookup_var("startupdir"), plain);
  EXPECT_EQ(lookup_var("@STARTUPDIRX"), nullptr);
}

TEST_F(VarsTest, LaterRecordHidesEarlierOne) {
  Variable* first = integer("@X", 1);
  Variable* second = integer("@x", 2);
  EXPECT_EQ(lookup_var("@X"), second);
  EXPECT_EQ(second->next, first);
}

int handler_calls = 0;
void count_calls(InstallContext*, Variable* self) {
  ++handler_calls;
  self->value = 42;
}

TEST_F(VarsTest, HandlerRunsOnlyOnLookupForUse) {
  handler_calls = 0;
  Variable* f = insert_builtin("@ANSWER", VAR_INTEGER, count_calls);
  EXPECT_EQ(f->flags, VAR_HAS_HANDLER | VAR_READ_ONLY);
  EXPECT_EQ(lookup_var("@ANSWER"), f);
  EXPECT_EQ(lookup_run(nullptr, "@ANSWER", 0), f);
  EXPECT_EQ(handler_calls, 0);
  EXPECT_EQ(lookup_run(nullptr, "@answer", 1), f);
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(f->value, 42);
  // Without the flag (a built-in that turned itself into a value) nothing runs.
  f->flags &= ~VAR_HAS_HANDLER;
  lookup_run(nullptr, "@ANSWER", 1);
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(lookup_run(nullptr, "@MISSING", 1), nullptr);
}

TEST_F(VarsTest, DeleteTypeRemovesOnlyThatType) {
  // Labels at the head, middle and tail of bucket lists, among other records.
  std::vector<Variable*> kept;
  for (int i = 0; i < 600; ++i) {
    std::string n = "N" + std::to_string(i);
    if (i % 3 == 0)
      insert_var(("LABEL_" + n).c_str(), VAR_LABEL, 0);
    else
      kept.push_back(integer(("@" + n).c_str(), i));
  }
  delete_type(VAR_LABEL);
  int total = 0;
  for (Variable* b : variable_store.buckets)
    for (Variable* v = b; v; v = v->next) {
      EXPECT_NE(v->type, VAR_LABEL);
      ++total;
    }
  EXPECT_EQ(total, static_cast<int>(kept.size()) + 2);  // + SIMULATE, @SCRIPTFILE
  for (Variable* v : kept) EXPECT_EQ(lookup_var(v->name), v);
  EXPECT_EQ(lookup_var("LABEL_N3"), nullptr);
}

TEST_F(VarsTest, SetTextReplacesAndReleases) {
  Variable* v = var("@S", VAR_QSTRING);
  var_set_text(v, "one");
  var_set_text(v, v->text);  // its own text is copied before the old one goes
  EXPECT_STREQ(v->text, "one");
  var_set_text(v, nullptr);
  EXPECT_EQ(v->text, nullptr);
}

TEST_F(VarsEnd, MissingRequiredName) {
  EXPECT_RUN_END(lookup_or_fail("@IMMEDIATE"), 1,
              "Nonexistent variable \"@IMMEDIATE\" referenced!");
}

// A fresh run of the script layer: no variables, no file, the first line, no token
// given back, no evaluator linked.
TEST_F(VarsTest, ScriptResetStartsTheLayerAsTheProcessDoes) {
  integer("@X", 1);
  script("@X\n\n@X");
  while (get_token(nullptr, 0) != TOK_EOF) {}
  unget_token(TOK_EOF);
  ASSERT_GT(reader_line(), 1u);
  script_reset();
  EXPECT_EQ(lookup_var("@X"), nullptr);
  for (Variable* b : variable_store.buckets) EXPECT_EQ(b, nullptr);
  EXPECT_EQ(reader_handle(), -1);
  EXPECT_EQ(reader_line(), 1u);
  EXPECT_FALSE(token_pending());
  EXPECT_EQ(lex.links.eval_expr, nullptr);
}

}  // namespace
