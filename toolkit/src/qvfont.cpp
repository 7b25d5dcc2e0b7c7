// The font list, its dialog list, and the console's size and place.
#include "toolkit/qvfont.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "toolkit/qvmsg.h"

// Fills a table of fonts with their measured sizes, finds a font in it by name and writes it out
// as one text for a dialog; separately, it works out which console of a grid is shown and how
// large it is. Qvbuild_font_list has to run first, since the lookup and the dialog text read just
// the first QvFontCount slots. The dialog text is made on the first request that finds fonts and
// is then kept in QvFontDialList. The console part shares no state with the fonts and reports
// failure as -1.
QvFontRec* QvFontList[QV_FONT_SLOTS];
short QvFontCount;
char* QvFontDialList;

namespace {

// The built-in table, in order: a name shown and the font it stands for.
std::vector<std::pair<std::string, std::string>> BuiltInFonts() {
  // This font comes again in the courier loop: cour12 stands at 0 and at 26 (1 + 24 helvetica +
  // 1), and a lookup returns 0. The position is the index callers get, so new entries belong at
  // the end.
  std::vector<std::pair<std::string, std::string>> fonts = {{"courier 12", "cour12"}};
  const char* helv_sizes[] = {"8", "10", "12", "14", "18", "24"};
  const struct {
    const char* shown;
    const char* letters;
  } helv_styles[] = {{"", ""}, {" bold", "b"}, {" italic", "i"}, {" bold italic", "bi"}};
  for (const auto& style : helv_styles)
    for (const char* size : helv_sizes)
      fonts.emplace_back(std::string("helvetica") + size + style.shown,
                         std::string("helv") + size + style.letters);
  const struct {
    const char* shown;
    const char* letters;
  } cour_styles[] = {{"", ""}, {" italic", "i"}, {" bold", "b"}, {" bold italic", "bi"}};
  for (const auto& style : cour_styles)
    for (const char* size : {"10", "12", "14"})
      fonts.emplace_back(std::string("courier ") + size + style.shown,
                         std::string("cour") + size + style.letters);
  for (const auto& style : cour_styles)
    fonts.emplace_back(std::string("courier 8") + style.shown, std::string("cour8") + style.letters);
  return fonts;
}

char* CopyOrFail(const std::string& s) {
  char* copy = strdup(s.c_str());
  if (!copy) Qvmemfail("Qvbuild_font_list()");
  return copy;
}

// The dialog list's buffer and the length after which no further entry is added.
constexpr size_t kDialListSize = 49 * 197;
constexpr size_t kDialListFull = 9455;

}  // namespace

// A non-empty source leaves the list emptied and returns 0. Otherwise the result is the count, 41
// for the built-in table, which QV_FONT_SLOTS must be able to hold.
int Qvbuild_font_list(const char* source) {
  for (QvFontRec*& slot : QvFontList) {
    if (!slot) {
      slot = static_cast<QvFontRec*>(calloc(1, sizeof(QvFontRec)));
      if (!slot) Qvmemfail("Qvbuild_font_list()");
    }
    // A new slot is all zeros, so on the first build these calls get null and do nothing; on a
    // rebuild they release the copies made by CopyOrFail.
    free(slot->display_name);
    free(slot->font_name);
    *slot = QvFontRec{};
  }
  QvFontCount = 0;
  if (source && *source) return 0;
  for (const auto& [shown, font] : BuiltInFonts()) {
    QvFontRec* rec = QvFontList[QvFontCount++];
    rec->display_name = CopyOrFail(shown);
    rec->font_name = CopyOrFail(font);
    FontQueryInfo info;
    // A font that cannot be queried keeps its place with width and height 0, so the indexes after
    // it do not shift.
    if (PfQueryFont(rec->font_name, &info) != 0) {
      printf("%s: %s\n", rec->font_name, strerror(errno ? errno : EINVAL));
      continue;
    }
    rec->width = info.width;
    rec->height = static_cast<short>(abs(info.ascender) + abs(info.descender) + 1);
  }
  return QvFontCount;
}

int Qvget_font_index(const char* font) {
  if (!font) return -1;
  for (int i = 0; i < QvFontCount; ++i)
    if (QvFontList[i] && QvFontList[i]->font_name && strcasecmp(QvFontList[i]->font_name, font) == 0)
      return i;
  return -1;
}

char* Qvfont_dial_list() {
  if (QvFontDialList) return QvFontDialList;
  static char empty[1];
  // The empty text is not stored, so a call made before the list is built does not keep a later
  // one from making the real text.
  if (QvFontCount <= 0) return empty;
  std::string list;
  for (int i = 0; i < QvFontCount && list.size() <= kDialListFull; ++i) {
    const QvFontRec* rec = QvFontList[i];
    if (!rec || !rec->font_name) continue;
    list += std::string(rec->display_name ? rec->display_name : "") + "|" + rec->font_name + "^#" +
            rec->font_name + ";";
  }
  // The length is tested before an entry is added, so the last one may run past 9455. What exceeds
  // 9652 characters is cut, which leaves one byte of the 9653 for the terminator.
  if (list.size() >= kDialListSize) list.resize(kDialListSize - 1);
  QvFontDialList = static_cast<char*>(malloc(kDialListSize));
  if (!QvFontDialList) Qvmemfail("Qvfont_dial_list():");
  memcpy(QvFontDialList, list.c_str(), list.size() + 1);
  return QvFontDialList;
}

int Qv_console_number(const PhRect_t* console, short* width, short* height, short* row,
                      short* column) {
  if (!console) return -1;
  // Both corners belong to the rectangle: x from 0 to 1023 is 1024 wide.
  int w = console->lr.x - console->ul.x + 1;
  int h = console->lr.y - console->ul.y + 1;
  if (w <= 0 || h <= 0) return -1;
  int c = console->ul.x / w, r = console->ul.y / h;
  if (width) *width = static_cast<short>(w);
  if (height) *height = static_cast<short>(h);
  if (row) *row = static_cast<short>(r);
  if (column) *column = static_cast<short>(c);
  // Three consoles make a row, all taken to be the same size: one of 1024 by 768 at (1024, 768) is
  // column 1, row 1, number 4.
  return c + 3 * r;
}

int QvGetDisplayResolution(int input_group, short* width, short* height, short* visible_width,
                           short* visible_height, short* row, short* column) {
  if (input_group <= 0) input_group = PhInputGroup(nullptr);
  PhRect_t console;
  if (PhWindowQueryVisible(Ph_QUERY_CONSOLE, 0, input_group, &console) != 0) return -1;
  short w = 0, h = 0;
  int number = Qv_console_number(&console, &w, &h, row, column);
  if (number < 0) return -1;
  if (width) *width = w;
  if (height) *height = h;
  PhRect_t work;
  // The visible size falls back to the whole console when the workspace query fails or gives an
  // empty rectangle.
  short vw = w, vh = h;
  if (PhWindowQueryVisible(Ph_QUERY_WORKSPACE, 0, input_group, &work) == 0 &&
      work.lr.x - work.ul.x + 1 > 0 && work.lr.y - work.ul.y + 1 > 0) {
    vw = static_cast<short>(work.lr.x - work.ul.x + 1);
    vh = static_cast<short>(work.lr.y - work.ul.y + 1);
  }
  if (visible_width) *visible_width = vw;
  if (visible_height) *visible_height = vh;
  return number;
}
