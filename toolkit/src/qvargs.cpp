// Command-line parsing from an option table.
#include "toolkit/qvargs.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "toolkit/qvmsg.h"

int Qv_PhApp;

namespace {

// Letters of the Photon framework's own options (server, position, size, window state).
constexpr char reserved_opts[] = "hwxysS";

bool is_reserved(int letter) {
  return Qv_PhApp && letter != 0 && strchr(reserved_opts, letter) != nullptr;
}

void report(const char* text) {
  snprintf(PW_err_msg, sizeof PW_err_msg, "%s", text);
  puts(ConsoleText(PW_err_msg).c_str());
}

void print_value(const ClArg& arg) {
  switch (arg.type) {
    case CLARG_INT:
      printf("%d)", *static_cast<const int*>(arg.value));
      break;
    case CLARG_TOGGLE:
    case CLARG_SET:
      printf("%s)", *static_cast<const int*>(arg.value) ? "TRUE" : "FALSE");
      break;
    case CLARG_CLEAR:
      printf("%s)", *static_cast<const int*>(arg.value) ? "FALSE" : "TRUE");
      break;
    case CLARG_CHAR:
      printf("%c)", *static_cast<const int*>(arg.value));
      break;
    case CLARG_STRING:
      printf("%s)", ConsoleText(static_cast<const char*>(arg.value)).c_str());
      break;
    case CLARG_DOUBLE:
      printf("%f)", *static_cast<const double*>(arg.value));
      break;
    case CLARG_LONG:
      printf("%ld)", *static_cast<const long*>(arg.value));
      break;
    case CLARG_HEX:
      printf("%x)", *static_cast<const unsigned*>(arg.value));
      break;
    case CLARG_SHORT:
      printf("%hd)", *static_cast<const short*>(arg.value));
      break;
    default:
      break;
  }
}

// A whole number of an option's value within [low, high]: false for a number outside it (it
// is never wrapped into the variable), and for a text that is not wholly a number: a fraction
// ("1,5" or "1.5"), a number with more after it ("12x", "12O") or no number at all is refused,
// never read as its leading digits or as 0 (-i 12O opened point 12's trend).
bool whole_number(const char* text, int base, long long low, long long high, long long* out) {
  errno = 0;
  char* end = nullptr;
  const long long v = strtoll(text, &end, base);
  if (end == text || *end != '\0') return false;
  if (errno == ERANGE || v < low || v > high) return false;
  *out = v;
  return true;
}

// Stores a value option's text into the program's variable; false for an unknown type or a
// number that does not fit its variable (nothing stored).
bool store_value(const ClArg& arg, const char* text) {
  long long v = 0;
  switch (arg.type) {
    case CLARG_INT:
      if (!whole_number(text, 10, INT_MIN, INT_MAX, &v)) return false;
      *static_cast<int*>(arg.value) = static_cast<int>(v);
      return true;
    case CLARG_CHAR:
      *static_cast<int*>(arg.value) = static_cast<signed char>(text[0]);
      return true;
    case CLARG_STRING: {
      // A text longer than its variable is refused: cut, a name would name another file (or
      // end mid-letter).
      if (strlen(text) > arg.length) return false;
      char* dst = static_cast<char*>(arg.value);
      size_t n = strnlen(text, arg.length);
      memcpy(dst, text, n);
      dst[n] = '\0';
      dst[arg.length] = '\0';
      return true;
    }
    case CLARG_DOUBLE: {
      // A decimal comma ("1,5") is taken as meant; with a comma the whole text must be the
      // number, so that it is never cut to its whole part.
      double d = 0;
      if (const char* comma = strchr(text, ',')) {
        std::string point(text);
        point[size_t(comma - text)] = '.';
        char* end = nullptr;
        d = strtod(point.c_str(), &end);
        if (end == point.c_str() || *end != '\0') return false;
      } else {
        // Wholly a number: "2.5x" or "x" is refused, not read as 2.5 or 0.
        char* end = nullptr;
        d = strtod(text, &end);
        if (end == text || *end != '\0') return false;
      }
      // Beyond a double's range, or "nan" and "inf": no number a program can use.
      if (!std::isfinite(d)) return false;
      *static_cast<double*>(arg.value) = d;
      return true;
    }
    case CLARG_LONG:
      if (!whole_number(text, 10, LONG_MIN, LONG_MAX, &v)) return false;
      *static_cast<long*>(arg.value) = static_cast<long>(v);
      return true;
    case CLARG_HEX:
      // The bits of an unsigned int, read back as the int variable.
      if (!whole_number(text, 16, INT_MIN, UINT_MAX, &v)) return false;
      *static_cast<int*>(arg.value) = static_cast<int>(static_cast<unsigned>(v & 0xFFFFFFFFLL));
      return true;
    case CLARG_SHORT:
      // Sixteen bits, read by the program as signed or unsigned (a database index of the
      // viewer's -i runs to 65535); a number beyond them would name something else.
      if (!whole_number(text, 10, SHRT_MIN, USHRT_MAX, &v)) return false;
      *static_cast<short*>(arg.value) = static_cast<short>(static_cast<unsigned short>(v));
      return true;
    case CLARG_LIST: {
      if (strlen(text) > arg.length) return false;
      size_t n = strnlen(text, arg.length);
      auto* node = static_cast<ClArgNode*>(malloc(sizeof(ClArgNode) + n + 1));
      if (!node) {
        puts("procargs: No memory");
        exit(-1);
      }
      node->text = reinterpret_cast<char*>(node + 1);
      memcpy(node->text, text, n);
      node->text[n] = '\0';
      auto** head = static_cast<ClArgNode**>(arg.value);
      node->next = *head;
      *head = node;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

int is_bool(int type) { return type == CLARG_TOGGLE || type == CLARG_SET || type == CLARG_CLEAR; }

int is_option(int letter, const ClArg* table, int count) {
  for (int i = 0; table && i < count; ++i)
    if (static_cast<char>(table[i].key & 0xFF) == static_cast<char>(letter)) return i;
  return -1;
}

void print_usage_msg(const ClArg* table, int count, int index, const char* program_name) {
  // The descriptions and values may be CP866 or UTF-8: each printed as the console reads it.
  printf("\n%s USAGE -\n", ConsoleText(program_name).c_str());
  int first = 0;
  int last = count;
  if (index >= 0 && index < count) {
    first = index;
    last = index + 1;
  }
  for (int i = first; i < last; ++i) {
    printf("-%c %s (Value = ", static_cast<char>(table[i].key & 0xFF),
           ConsoleText(table[i].description).c_str());
    print_value(table[i]);
    printf("\n");
  }
  fflush(stdout);
}

int get_option_ndx(int letter, const ClArg* table, int count, void** value_pointer,
                   const char* program_name) {
  int ndx = is_option(letter, table, count);
  if (ndx < 0) {
    if (is_reserved(letter)) return -1;
    char text[64];
    snprintf(text, sizeof text, "Invalid option '%c'", static_cast<char>(letter));
    report(text);
    print_usage_msg(table, count, -1, program_name);
    return -1;
  }
  if (value_pointer && !is_bool(table[ndx].type)) *value_pointer = table[ndx].value;
  return ndx;
}

int procargs(int argc, char** argv, ClArg* table, int count) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "";
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i] ? argv[i] : "";
    if (arg[0] == '?') {
      print_usage_msg(table, count, -1, program);
      exit(-1);
    }
    if (arg[0] != '-') {
      char text[512];
      snprintf(text, sizeof text, "Invalid arguments '%s'", arg);
      report(text);
      print_usage_msg(table, count, -1, program);
      return -1;
    }
    const char* p = arg + 1;
    if (*p == '-') ++p;
    if (*p == '\0') continue;

    // The framework's letters hand the argument (and a detached value) to the framework.
    auto pass_to_framework = [&](const char* letter) {
      if (letter[1] == '\0' && i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-') ++i;
    };
    if (Qv_PhApp) {
      if (is_reserved(*p)) {
        pass_to_framework(p);
        continue;
      }
      if (is_option(*p, table, count) < 0) {
        char text[64];
        snprintf(text, sizeof text, "Invalid option '%c'", *p);
        report(text);
        print_usage_msg(table, count, -1, program);
        return -1;
      }
    }

    for (; *p; ++p) {
      if (*p == '-') continue;
      int ndx = get_option_ndx(*p, table, count, nullptr, program);
      if (ndx < 0) {
        if (is_reserved(*p)) {
          pass_to_framework(p);
          break;
        }
        return -1;
      }
      const ClArg& entry = table[ndx];
      if (entry.type > CLARG_LIST) {
        char text[96];
        snprintf(text, sizeof text, "Unrecognised type (%d) for option '%c'", entry.type, *p);
        report(text);
        return -1;
      }
      if (is_bool(entry.type)) {
        int* flag = static_cast<int*>(entry.value);
        if (entry.type == CLARG_TOGGLE)
          *flag = *flag ? 0 : 1;
        else
          *flag = entry.type == CLARG_SET ? 1 : 0;
        continue;
      }
      const char* value = p + 1;
      if (*value == '\0') {
        if (i + 1 >= argc || !argv[i + 1]) {
          char text[64];
          snprintf(text, sizeof text, "Missing value for option '%c'", *p);
          report(text);
          print_usage_msg(table, count, ndx, program);
          return -1;
        }
        value = argv[++i];
      }
      if (!store_value(entry, value)) {
        // Out of range for its variable: refused, not wrapped into another number nor cut
        // into another text.
        char text[600];
        const bool text_option = entry.type == CLARG_STRING || entry.type == CLARG_LIST;
        snprintf(text, sizeof text,
                 text_option ? "Value '%.512s' too long for option '%c'"
                             : "Value '%.512s' out of range for option '%c'",
                 value, *p);
        report(text);
        print_usage_msg(table, count, ndx, program);
        return -1;
      }
      break;
    }
  }
  return 0;
}
