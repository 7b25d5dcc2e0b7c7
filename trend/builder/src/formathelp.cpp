// What the trend and axis format dialogs share: font examples and the font menu, the colour
// dialog and colour buttons, point names on buttons.
#include <cstdio>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "suite/dvlcolorsel.h"
#include "toolkit/dial.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "trend/builder/formats.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trendlayout.h"

// Supplies the small steps the format dialogs share: copying text out of widgets, choosing and
// showing fonts and colours, and composing point names and titles. Texts from the message files
// and point records are converted from code page 866 before they reach a widget, while text read
// from a widget is already UTF-8. Such text is cut by Utf8CutLength to fit the buffer with its
// terminator, and null counts as empty.
void copy_widget_text(char* dst, size_t size, const char* utf8) {
  if (!dst || !size) return;
  const std::string text = utf8 ? utf8 : "";
  const size_t n = Utf8CutLength(text, size - 1);
  memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

void transform_field(QvField* field, int scale_type) {
  if (!field) return;
  // The transformation is set first, then the field is updated from its database information.
  set_data_trans_from_scale_type(field, scale_type);
  update_fld_from_db_info(field->dbinfo, field);
}

void current_trend_pointers() {
  Trnd_ptr = Trend;
  Plt_ptr = Trend ? Trend->plot : nullptr;
  // The remainder keeps the index inside the graphs array. With no trend or no plot, the pointers
  // that depend on it become null and the half becomes 0.
  Gr_ptr = Plt_ptr ? Plt_ptr->graphs[Plt_ptr->current_graph % TREND_MAX_GRAPHS] : nullptr;
  Gr_id = Plt_ptr ? Plt_ptr->current_half : 0;
}

void show_font_example(PtWidget* example, int font) {
  if (!example || font < 0 || font >= QvFontCount || !QvFontList[font]) return;
  PtSetResource(example, Pt_ARG_TEXT_FONT, QvFontList[font]->font_name, 0);
  PtSetResource(example, Pt_ARG_TEXT_STRING, QvFontList[font]->display_name, 0);
}

int choose_font(PtWidget* button) {
  const char* list = Qvfont_dial_list();
  const char* chosen = list ? QvDialogMenu(button, nullptr, nullptr, list) : nullptr;
  // The place in the list counts from 1 and the font index from 0, so the third item gives 2. A
  // cancelled menu leaves place 0 and returns -1.
  const int place = chosen ? is_item_in_list(list, chosen, ';', 0, 0) : 0;
  return place >= 1 ? place - 1 : -1;
}

uint32_t choose_colour(PtWidget* window, uint32_t colour) {
  static char texts[5][129];
  static const int numbers[5] = {30432, 29935, 29987, 30392, 30241};
  // The texts are loaded once and kept; an empty first text makes the next call load them again.
  if (!texts[0][0])
    for (int i = 0; i < 5; ++i) Qvmsgtxt(numbers[i], texts[i], nullptr, 128);
  const unsigned short cursor = QvBlockWidget(window, Ph_CURSOR_WAIT);
  const int chosen = DvlRGBColorSel(window, texts[0], texts[1], texts[2], "helv10b", texts[3],
                                    texts[4], static_cast<int>(colour), 0, nullptr);
  QvUnblockWidget(window, cursor);
  return static_cast<uint32_t>(chosen);
}

void enable_widget(PtWidget* widget, bool enabled) {
  if (widget)
    PtSetResource(widget, Pt_ARG_FLAGS, enabled ? 0L : long(Pt_BLOCKED | Pt_GHOST),
                  Pt_BLOCKED | Pt_GHOST);
}

void show_colour_button(PtWidget* button, uint32_t colour, bool enabled) {
  if (!button) return;
  PtSetResource(button, Pt_ARG_FILL_COLOR, static_cast<long>(colour), 0);
  // The armed colour matches the fill, so pressing the button does not hide the colour it shows.
  PtSetResource(button, Pt_ARG_ARM_COLOR, static_cast<long>(colour), 0);
  PtSetResource(button, Pt_ARG_FLAGS, 0L, Pt_SET);
  enable_widget(button, enabled);
}

void point_name(const DbInfo* info, char* text, int size) {
  if (!info) {
    if (size > 0) text[0] = '\0';
    return;
  }
  const int type = info->rec_type;
  const int known = static_cast<int>(strlen(rec_type_mnem));
  // Type 0 prints as '?' here, whereas update_assignment_button_text accepts index 0.
  snprintf(text, static_cast<size_t>(size), "%s %s %c %s", info->server, info->group,
           type > 0 && type < known ? rec_type_mnem[type] : '?', info->record);
}

void set_cp866_text(PtWidget* widget, const char* text) {
  if (!widget) return;
  char utf8[512];
  cp866_to_unc(text ? text : "", utf8, sizeof utf8);
  PtSetResource(widget, Pt_ARG_TEXT_STRING, utf8, 0);
}

void set_dialog_title(PtWidget* window, const char* more) {
  // Stays empty when the window has no message number, and the title then begins with " : ". The
  // second part is used as UTF-8 without conversion.
  char own[129] = "", utf8[256], title[512];
  if (auto* number = static_cast<int*>(QvDecodeUserData(window, nullptr, '#')))
    Qvmsgtxt(*number, own, nullptr, 128);
  cp866_to_unc(own, utf8, sizeof utf8);
  snprintf(title, sizeof title, "%s : %s", utf8, more);
  PtSetResource(window, Pt_ARG_WINDOW_TITLE, title, 0);
}

void graph_title_text(const GraphRec* graph, char* utf8, int size) {
  char number[12], text[64];
  // Graph numbers are stored from 0 and shown from 1: number 2 reads "3", and a missing graph
  // reads "1".
  snprintf(number, sizeof number, "%d", graph ? graph->number + 1 : 1);
  QvFormatMsg(text, sizeof text, 26009, number);
  cp866_to_unc(text, utf8, static_cast<size_t>(size));
}
