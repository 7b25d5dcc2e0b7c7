// Resource codes of the widget classes. Programs and window pictures name resources by
// these numbers; each is kept with a typed value (see widgets.h for the value kinds).
#pragma once

enum : long {
  // every widget
  Pt_ARG_AREA = 1000,            // PhArea_t
  Pt_ARG_BORDER_WIDTH = 1001,
  Pt_ARG_CURSOR_TYPE = 1002,     // Ph_CURSOR_*
  Pt_ARG_CURSOR_COLOR = 1003,
  Pt_ARG_DATA = 1004,            // pointer, kept as given
  Pt_ARG_DIM = 1005,             // PhDim_t
  Pt_ARG_FLAGS = 1006,           // Pt_* widget flags, set under mask (len)
  Pt_ARG_POS = 1007,             // PhPoint_t
  Pt_ARG_RESIZE_FLAGS = 1008,    // under mask
  Pt_CB_DESTROYED = 1009,
  Pt_CB_HOTKEY = 1010,
  Pt_CB_REALIZED = 1011,
  Pt_CB_BLOCKED = 1012,
  Pt_CB_UNREALIZED = 1013,
  Pt_ARG_USER_DATA = 1014,       // len bytes copied (a string when len is 0)
  Pt_ARG_HELP_TOPIC = 1015,      // string
  Pt_ARG_ANCHOR_FLAGS = 1016,    // under mask
  Pt_CB_RAW = 1017,              // PtRawCallback_t list (event mask in each)
  Pt_ARG_EFLAGS = 1018,          // under mask
  // basic
  Pt_ARG_COLOR = 2001,
  Pt_ARG_FILL_COLOR = 2002,
  Pt_ARG_HIGHLIGHT_ROUNDNESS = 2004,
  Pt_ARG_MARGIN_HEIGHT = 2005,
  Pt_ARG_MARGIN_WIDTH = 2006,
  Pt_ARG_BASIC_FLAGS = 2007,     // under mask
  Pt_CB_ARM = 2008,
  Pt_CB_ACTIVATE = 2009,
  Pt_CB_DISARM = 2010,
  Pt_CB_LOST_FOCUS = 2011,
  Pt_CB_GOT_FOCUS = 2012,
  Pt_CB_REPEAT = 2013,
  Pt_ARG_BEVEL_WIDTH = 2014,
  Pt_ARG_OUTLINE_COLOR = 2015,
  Pt_CB_MENU = 2016,
  Pt_ARG_INLINE_COLOR = 2017,
  // labels and buttons
  Pt_ARG_LABEL_TYPE = 3001,      // Pt_Z_STRING, Pt_IMAGE, ...
  Pt_ARG_LABEL_IMAGE = 3002,     // PhImage_t*, kept as given
  Pt_ARG_HORIZONTAL_ALIGNMENT = 3004,
  Pt_ARG_VERTICAL_ALIGNMENT = 3005,
  Pt_ARG_BALLOON_POSITION = 3006,
  Pt_ARG_LABEL_FLAGS = 3007,     // under mask (Pt_SHOW_BALLOON)
  Pt_ARG_TEXT_FONT = 3010,       // font name string
  Pt_ARG_TEXT_STRING = 3011,     // UTF-8 string
  Pt_ARG_ACCEL_KEY = 3018,       // string (one character)
  Pt_ARG_BALLOON_COLOR = 3019,
  Pt_ARG_LABEL_BALLOON = 3020,   // PtLabelBalloonF_t, kept as given (null: the plain balloon)
  Pt_ARG_BALLOON_TEXT = 3021,    // string; empty: the widget's own text
  // text fields
  Pt_ARG_CURSOR_POSITION = 4001,  // in characters (PtTextCharacters), not bytes
  Pt_ARG_EDIT_MASK = 4002,       // string
  Pt_ARG_MAX_LENGTH = 4005,
  Pt_ARG_SELECTION_RANGE = 4006,
  Pt_ARG_TEXT_FLAGS = 4008,      // Pt_EDITABLE, Pt_TEXT_*, under mask
  Pt_CB_MODIFY_VERIFY = 4009,
  Pt_CB_TEXT_CHANGED = 4010,
  Pt_CB_MODIFY_NOTIFY = 4010,
  Pt_ARG_COLUMNS = 4011,
  // buttons
  Pt_ARG_ARM_COLOR = 6000,
  Pt_ARG_ARM_IMAGE = 6001,
  Pt_ARG_ARM_FILL = 6002,
  Pt_ARG_BUTTON_TYPE = 7002,     // menu button: Pt_MENU_*
  Pt_CB_MENU_BUTTON = 7003,
  // on/off and toggle
  Pt_ARG_ONOFF_STATE = 8000,
  Pt_CB_ONOFF_NEW_VALUE = 8001,
  Pt_ARG_INDICATOR_COLOR = 9001,
  Pt_ARG_INDICATOR_TYPE = 9004,
  Pt_ARG_INDICATOR_WIDTH = 9007,
  Pt_ARG_INDICATOR_HEIGHT = 9008,
  // containers
  Pt_ARG_TITLE = 10007,          // string: the frame title of a container/pane/group
  Pt_ARG_TITLE_FONT = 10008,
  Pt_ARG_CONTAINER_FLAGS = 10009,  // under mask
  Pt_CB_RESIZE = 10010,
  // groups
  Pt_ARG_GROUP_FLAGS = 12001,    // under mask
  Pt_ARG_GROUP_HORZ_ALIGN = 12002,
  Pt_ARG_GROUP_ORIENTATION = 12003,  // Pt_GROUP_HORIZONTAL / VERTICAL
  Pt_ARG_GROUP_ROWS_COLS = 12004,
  Pt_ARG_GROUP_SPACING = 12005,
  Pt_ARG_GROUP_SPACING_X = 12006,
  Pt_ARG_GROUP_SPACING_Y = 12007,
  Pt_ARG_GROUP_VERT_ALIGN = 12008,
  // raw drawing
  Pt_ARG_RAW_DRAW_F = 14001,     // PtRawDrawF_t
  Pt_ARG_RAW_EXTENT_F = 14002,
  Pt_ARG_RAW_INIT_F = 14003,
  Pt_ARG_RAW_CONNECT_F = 14004,
  Pt_ARG_RAW_CALC_OPAQUE_F = 14005,
  // regions
  Pt_ARG_REGION_FIELDS = 15002,
  Pt_ARG_REGION_FLAGS = 15003,
  Pt_ARG_REGION_HANDLE = 15004,
  Pt_ARG_REGION_OPAQUE = 15005,
  Pt_ARG_REGION_OWNER = 15006,
  Pt_ARG_REGION_PARENT = 15007,
  Pt_ARG_REGION_SENSE = 15008,
  // windows
  Pt_ARG_MAX_HEIGHT = 18001,
  Pt_ARG_MAX_WIDTH = 18002,
  Pt_ARG_MIN_HEIGHT = 18003,
  Pt_ARG_MIN_WIDTH = 18004,
  Pt_ARG_WINDOW_STATE = 18010,   // Ph_WM_STATE_*, under mask
  Pt_ARG_WINDOW_MANAGED_FLAGS = 18011,  // Ph_WM_*, under mask
  Pt_ARG_WINDOW_NOTIFY_FLAGS = 18012,   // Ph_WM_*, under mask
  Pt_ARG_WINDOW_RENDER_FLAGS = 18013,   // Ph_WM_RENDER_*, under mask
  Pt_ARG_WINDOW_CURSOR_OVERRIDE = 18014,  // under mask
  Pt_ARG_WINDOW_TITLE = 18015,
  Pt_ARG_WINDOW_TITLE_COLOR = 18016,
  Pt_CB_WINDOW = 18017,
  Pt_CB_WINDOW_CLOSING = 18018,
  // menus
  Pt_ARG_MENU_FLAGS = 19000,     // under mask
  Pt_ARG_MENU_SPACING = 19001,
  Pt_ARG_MENU_TITLE_FONT = 19002,
  Pt_ARG_MENU_TITLE = 19003,
  Pt_ARG_MENU_FONT = 19004,
  Pt_ARG_MENU_TEXT_FONT = 19004,
  // bitmaps
  Pt_ARG_BITMAP_CAPS = 20001,    // string: the bitmap's characters
  Pt_ARG_BITMAP_TEXT = 20002,    // string
  Pt_ARG_BITMAP_COLORS = 20003,
  // gauges (progress)
  Pt_ARG_GAUGE_FLAGS = 21001,
  Pt_ARG_MINIMUM = 21002,
  Pt_ARG_GAUGE_MINIMUM = 21002,
  Pt_ARG_MAXIMUM = 21003,
  Pt_ARG_GAUGE_MAXIMUM = 21003,
  Pt_ARG_GAUGE_VALUE = 21004,
  Pt_ARG_GAUGE_ORIENTATION = 21005,
  Pt_ARG_GAUGE_FONT = 21006,
  Pt_ARG_GAUGE_VALUE_SUFFIX = 21007,
  // sliders
  Pt_ARG_SLIDER_INCREMENT = 22001,
  Pt_ARG_SLIDER_FLAGS = 22002,
  Pt_ARG_SLIDER_HANDLE_WIDTH = 22006,
  Pt_ARG_SLIDER_ORIENTATION = 22008,
  Pt_ARG_SLIDER_LABEL_TL = 22010,
  Pt_ARG_SLIDER_TICK_COLOR = 22011,
  Pt_ARG_SLIDER_TICK_MINOR_DIV = 22012,  // tick marks; the range and value are the gauge's
  Pt_ARG_SLIDER_TICK_MAJOR_DIV = 22013,
  Pt_ARG_SLIDER_VALUE = 22014,
  Pt_ARG_SLIDER_TROUGH_COLOR = 22015,
  Pt_ARG_SLIDER_HANDLE_HEIGHT = 22016,
  Pt_CB_SLIDER_MOVE = 22017,
  // lists and combo boxes
  Pt_ARG_ITEMS = 23001,          // const char* const* items, len = count
  Pt_ARG_LIST_FLAGS = 23002,     // under mask
  Pt_ARG_LIST_FONT = 23003,
  Pt_ARG_SELECTION_FILL_COLOR = 23004,
  Pt_ARG_SELECTION_TEXT_COLOR = 23005,
  Pt_ARG_SELECTION_INDEXES = 23006,  // unsigned short array (1-based), len = count
  Pt_ARG_SELECTION_MODE = 23007,
  // A generic list reads both from its scrolling: the first row whose top is in view, the
  // rows shown whole; setting its top row scrolls it.
  Pt_ARG_TOP_ITEM_POS = 23008,
  Pt_ARG_VISIBLE_COUNT = 23009,
  Pt_CB_SELECTION = 23010,
  Pt_CB_LIST_INPUT = 23011,
  Pt_ARG_LIST_SPACING = 23012,
  Pt_ARG_LIST_ITEM_COUNT = 23013,    // read only
  Pt_ARG_LIST_COLUMN_POS = 23014,    // PtListColumn_t array, len = count
  // combo box
  Pt_ARG_CBOX_SEL_ITEM = 24001,  // 1-based, 0 none
  Pt_ARG_CBOX_FLAGS = 24002,
  Pt_CB_CBOX_ACTIVATE = 24003,
  Pt_CB_CBOX_CLOSE = 24004,
  // graphics (lines, rectangles)
  Pt_ARG_DASH_LIST = 25000,      // bytes, len = count
  Pt_ARG_GRAPHIC_FLAGS = 25001,
  Pt_ARG_LINE_CAP = 25002,
  Pt_ARG_LINE_JOIN = 25003,
  Pt_ARG_LINE_WIDTH = 25004,
  Pt_ARG_ORIGIN = 25005,
  Pt_ARG_POINTS = 25006,         // PhPoint_t array, len = count
  Pt_ARG_DASH_SCALE = 25008,
  // tree
  Pt_ARG_TREE_FLAGS = 26001,
  Pt_CB_TREE_STATE = 26002,
  Pt_CB_TREE_SELECTION = 26003,
  // dividers and separators
  Pt_ARG_DIVIDER_FLAGS = 29001,
  Pt_ARG_DIVIDER_SIZES = 29002,
  Pt_CB_DIVIDER_DRAG = 29003,
  Pt_ARG_SEP_FLAGS = 30001,
  Pt_ARG_SEP_TYPE = 30002,       // Pt_SINGLE_LINE ... Pt_ETCHED_OUT etc.
  // scroll containers
  Pt_ARG_SCROLLBAR_X_DISPLAY = 31001,
  Pt_ARG_SCROLLBAR_Y_DISPLAY = 31002,
  Pt_ARG_SCROLL_AREA_POS = 31003,   // PhPoint_t
  Pt_ARG_SCROLL_CONT_FLAGS = 31019,
  Pt_CB_SCROLLED = 31020,          // also a generic list's, after it scrolled
  // panel groups (tabs)
  Pt_ARG_PG_CURRENT = 32001,      // string: the current panel's title
  Pt_ARG_PG_CURRENT_INDEX = 32002,
  Pt_ARG_PG_PANEL_TITLES = 32003, // read only
  Pt_CB_PG_PANEL_SWITCHING = 32004,
  // font selector
  Pt_ARG_FONT_NAME = 38001,
  Pt_ARG_FONT_SAMPLE = 38002,
  Pt_CB_FONT_MODIFY = 38003,
  // timers
  Pt_ARG_TIMER_INITIAL = 41000,
  Pt_ARG_TIMER_REPEAT = 41001,
  Pt_CB_TIMER_ACTIVATE = 41002,
  // print selector
  Pt_ARG_PRINT_CONTEXT = 46000,   // pointer, kept as given
  Pt_ARG_PRINT_FLAGS = 46001,     // under mask
  Pt_CB_PRINT = 46002,
  Pt_CB_PRINT_CANCEL = 46003,
  Pt_ARG_PRINT_LABEL_FIRST = 46005,  // 46005..46023: the selector's labels
  Pt_ARG_PRINT_LABEL_LAST = 46023,
  // file selector
  Pt_ARG_FS_ROOT_DIR = 47000,     // the directory shown (opening one by a double click sets it)
  Pt_ARG_FS_FILE_SPEC = 47001,
  Pt_ARG_FS_FLAGS = 47002,        // Pt_FS_DIR_TREE, under mask
  Pt_ARG_FS_TREE_ROOT = 47003,    // string: the selector browses below it only ("" none)
  Pt_ARG_FS_FORMAT = 47004,       // the columns: n name, s size, k size in K, d date,
                                  // p permissions, o owner, g group ("nkd" when unset)
  Pt_ARG_FS_REFRESH = 47005,
  Pt_ARG_FS_LBL_NAME = 47006,
  Pt_ARG_FS_LBL_SIZE = 47007,
  Pt_ARG_FS_LBL_DATE = 47008,
  Pt_ARG_FS_LBL_PERMISSIONS = 47009,
  Pt_ARG_FS_LBL_OWNER = 47010,
  Pt_ARG_FS_LBL_GROUP = 47011,
  Pt_ARG_FS_SELECTED = 47012,     // read: the selected path
  Pt_CB_FS_SELECTION = 47013,
  Pt_CB_FS_STATE = 47014,        // a branch of the directory tree opens (Pt_FS_DIR_TREE)
  // numeric fields
  Pt_ARG_NUMERIC_FLAGS = 53001,
  Pt_ARG_NUMERIC_INCREMENT = 53002,
  Pt_ARG_NUMERIC_MAX = 53003,
  Pt_ARG_NUMERIC_VALUE = 53004,   // long; PtNumericFloat: a double* on set, double on get
  Pt_ARG_NUMERIC_MIN = 53005,
  Pt_ARG_NUMERIC_PRECISION = 53006,
  Pt_ARG_NUMERIC_PREFIX = 53007,
  Pt_ARG_NUMERIC_SUFFIX = 53008,
  Pt_ARG_NUMERIC_SPACING = 53009,
  Pt_ARG_NUMERIC_TEXT_FONT = 53010,
  Pt_ARG_NUMERIC_TEXT_COLOR = 53011,
  Pt_CB_NUMERIC_CHANGED = 53012,
  // progress (RtProgress)
  Rt_ARG_PROGRESS_BAR_COLOR = 54001,
  Rt_ARG_PROGRESS_TEXT_COLOR = 54002,
};
