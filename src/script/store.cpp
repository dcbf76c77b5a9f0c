// The variable store: hashing, insertion, lookup and removal of records.
#include "script/store.h"

#include "base/memory.h"
#include "base/reports.h"
#include "script/reader.h"
#include "script/state.h"
#include "script/tokenizer.h"

void set_handlers_quiet(bool on) { variable_store.handlers_quiet = on; }

unsigned var_hash(const char* name) {
  if (name[0] == '@' && name[1] != 0) ++name;
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    h = (h << 4) ^ to_upper_ascii(*p);
    uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h ^= g >> 24;
      h &= ~g;
    }
  }
  return h % VAR_BUCKETS;
}

Variable* insert_var(const char* name, int16_t type, uint8_t flags) {
  Variable* v = nullptr;
  EMemCalloc(&v, 1, sizeof(Variable), "insert_var");
  unsigned b = var_hash(name);
  v->next = variable_store.buckets[b];
  variable_store.buckets[b] = v;
  EMemPerm(&v->name, name);
  for (char* p = v->name; *p; ++p) *p = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(*p)));
  v->type = type;
  v->flags = flags & (VAR_HAS_HANDLER | VAR_READ_ONLY | VAR_SIMULATE_OK);
  return v;
}

Variable* insert_builtin(const char* name, int16_t type, VarHandler handler) {
  Variable* v = insert_var(name, type, VAR_HAS_HANDLER | VAR_READ_ONLY);
  v->handler = handler;
  return v;
}

Variable* lookup_var(const char* name) {
  for (Variable* v = variable_store.buckets[var_hash(name)]; v; v = v->next)
    if (same_text_ci(v->name, name)) return v;
  return nullptr;
}

namespace {
// A function's arguments as its handler would read them, without acting on them: a
// parenthesised list (strings and nested calls included) or one quoted string.
void read_over_arguments(InstallContext* context) {
  int c = skip_blanks();
  if (c == '"') {
    get_token(context, 0);
    return;
  }
  if (c != '(') return;
  long depth = 0;
  for (;;) {
    int t = get_token(context, 0);
    if (t == TOK_LPAREN) {
      ++depth;
    } else if (t == TOK_RPAREN) {
      if (--depth == 0) return;
    } else if (t == TOK_EOF) {
      syntax_unexpected("%s", END_OF_DATA_TEXT);
    }
  }
}
}  // namespace

Variable* lookup_run(InstallContext* context, const char* name, int run) {
  Variable* v = lookup_var(name);
  if (v && run == 1 && (v->flags & VAR_HAS_HANDLER) && v->handler) {
    if (variable_store.handlers_quiet)
      read_over_arguments(context);
    else
      v->handler(context, v);
  }
  return v;
}

Variable* lookup_or_fail(const char* name) {
  Variable* v = lookup_var(name);
  if (!v) fatal_message("Nonexistent variable \"%s\" referenced!", name);
  return v;
}

void delete_type(int16_t type) {
  for (Variable*& head : variable_store.buckets) {
    // link addresses the pointer that leads to the current record, so unlinking the head needs no
    // special case. After a removal it stays put, because *link is already the successor.
    Variable** link = &head;
    while (*link) {
      Variable* v = *link;
      if (v->type == type) {
        *link = v->next;
        EMemFree(&v->name);
        EMemFree(&v);
      } else {
        link = &v->next;
      }
    }
  }
}

void var_set_text(Variable* v, const char* text) {
  char* copy = nullptr;
  // Copied before the old text is released, so text may point into the record's own current text.
  if (text) EMemPerm(&copy, text);
  if (v->text) EMemFree(&v->text);
  v->text = copy;
}
