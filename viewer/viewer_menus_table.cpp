/*
 * The menu as constant data. The macros produce the five initialiser fields of ViewerMenuItem. The
 * arrays give the item order of each pop-up, and g_viewer_menu_popups gives the order of the
 * pop-ups on the bar, which viewer_build_menus follows. The text after a tab is only the shortcut
 * shown at the right of an item. An ampersand in a title marks its mnemonic letter.
 */
#include "viewer/viewer_menus_table.h"

#include "viewer/viewer_commands_rules.h"

namespace {

// The fields are, in order: id, text, flags, sub and sub_count.
#define ITEM(id, text) {id, text, 0, nullptr, 0}
#define GREY(id, text) {id, text, VMI_GRAYED, nullptr, 0}
#define SEPARATOR {0, nullptr, VMI_SEPARATOR, nullptr, 0}
// Valid only on real arrays; applied to a pointer it would give a wrong count.
#define COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

// Items made with GREY start disabled until the command-state rules enable them.
const ViewerMenuItem kFile[] = {
    ITEM(VCMD_OPEN, L"Öffnen...\tStrg+O"),
    GREY(VCMD_REOPEN, L"Erneut öffnen\tShift+R"),
    GREY(VCMD_RENAME, L"Umbenennen...\tF2"),
    ITEM(VCMD_TAMSEL, L"Optimieren..."),
    ITEM(VCMD_BATCH_RENAME, L"Batch-Umbenennung..."),
    ITEM(VCMD_BATCH_CONVERT, L"Batch-/Stapel-Konvertierung...\tB"),
    SEPARATOR,
    GREY(VCMD_SAVE, L"Speichern...\tStrg+S"),
    GREY(VCMD_SAVE_AS, L"Speichern unter...\tS"),
    GREY(VCMD_PRINT, L"Drucken...\tStrg+P"),
    GREY(VCMD_DELETE, L"Löschen\tEntf"),
    SEPARATOR,
    ITEM(VCMD_EXIT, L"Beenden"),
};

// This is the sub-menu of the Edit pop-up; its items are reached through the entry in kEdit.
const ViewerMenuItem kPasteSpecial[] = {
    ITEM(VCMD_APPEND_RIGHT, L"Rechts anfügen"),
    ITEM(VCMD_APPEND_LEFT, L"Links anfügen"),
    ITEM(VCMD_APPEND_BELOW, L"Unten anfügen"),
    ITEM(VCMD_APPEND_ABOVE, L"Oben anfügen"),
    SEPARATOR,
    ITEM(VCMD_EDIT_SETTINGS, L"Einstellungen... "),
};

// The paste-special entry has id 0 because an entry with a sub-menu carries no command.
const ViewerMenuItem kEdit[] = {
    GREY(VCMD_UNDO, L"Rückgängig\tStrg+Z"),
    GREY(VCMD_REDO, L"Wiederholen\tStrg+J"),
    GREY(VCMD_DRAWING, L"Zeichenwerkzeuge\tF12"),
    SEPARATOR,
    GREY(VCMD_CUT, L"Ausschneiden – Auswahl\tStrg+X"),
    GREY(VCMD_COPY, L"Kopieren\tStrg+C"),
    ITEM(VCMD_PASTE, L"Einfügen\tStrg+V"),
    {0, L"Speziell einfügen (seitlich anfügen)", 0, kPasteSpecial, COUNT(kPasteSpecial)},
    SEPARATOR,
    GREY(VCMD_CROP, L"Freistellen"),
    SEPARATOR,
    ITEM(VCMD_CLEAR_DISPLAY, L"Anzeige löschen\tD"),
    ITEM(VCMD_EMPTY_CLIPBOARD, L"Zwischenablage leeren"),
};

// Separators take no id and no text; append_items adds them as MF_SEPARATOR.
const ViewerMenuItem kImage[] = {
    ITEM(VCMD_PREV_IMAGE, L"Vorheriges Bild\tLinks"),
    ITEM(VCMD_NEXT_IMAGE, L"Nächstes Bild\tRechts"),
    SEPARATOR,
    GREY(VCMD_PREV_PAGE, L"Vorherige Seite / vorheriges Symbol\tStrg+Bild auf"),
    GREY(VCMD_NEXT_PAGE, L"Nächste Seite / nächstes Symbol\tStrg+Bild ab"),
    ITEM(VCMD_PDF_DPI, L"PDF-Auflösung..."),
    SEPARATOR,
    GREY(VCMD_AUTO_LUCKY, L"Auf gut Glück"),
    GREY(VCMD_AUTO_CONTRAST, L"Kontrast automatisch"),
    GREY(VCMD_AUTO_COLOR, L"Farbe automatisch"),
    SEPARATOR,
    GREY(VCMD_GIMP, L"Mit GIMP öffnen"),
    GREY(VCMD_ROTATE_LEFT, L"Links drehen\tL"),
    GREY(VCMD_ROTATE_RIGHT, L"Rechts drehen\tR"),
    SEPARATOR,
    GREY(VCMD_RESIZE, L"Größe ändern...\tStrg+R"),
    GREY(VCMD_EFFECTS, L"Effekte...\tStrg+E"),
    ITEM(VCMD_FUSION, L"Belichtungsfusion..."),
    SEPARATOR,
    ITEM(VCMD_INFO, L"Bildinformationen\tI"),
    ITEM(VCMD_METADATA, L"Metadaten...\tE"),
};

const ViewerMenuItem kOptions[] = {
    ITEM(VCMD_CAPTURE, L"Fotografieren...\tC"),
    SEPARATOR,
    ITEM(VCMD_SETTINGS, L"Einstellungen..."),
};

const ViewerMenuItem kView[] = {
    ITEM(VCMD_FIT, L"Einpassen\tF"),
    ITEM(VCMD_ZOOM_100, L"100 %\t1, Strg+H"),
    ITEM(VCMD_ZOOM_IN, L"Vergrößern\t+"),
    ITEM(VCMD_ZOOM_OUT, L"Verkleinern\t-"),
    SEPARATOR,
    ITEM(VCMD_SLIDESHOW, L"Diashow..."),
    ITEM(VCMD_THUMBNAILS, L"Thumbnails\tT"),
    SEPARATOR,
    ITEM(VCMD_FULL_SCREEN, L"Vollbild\tEnter"),
};

const ViewerMenuItem kHelp[] = {
    ITEM(VCMD_ABOUT, L"Über Velisk..."),
};

}  // namespace

const ViewerMenuPopup g_viewer_menu_popups[VIEWER_MENU_POPUP_COUNT] = {
    {L"&Datei", kFile, COUNT(kFile)},
    {L"&Bearbeiten", kEdit, COUNT(kEdit)},
    {L"B&ild", kImage, COUNT(kImage)},
    {L"&Optionen", kOptions, COUNT(kOptions)},
    {L"&Ansicht", kView, COUNT(kView)},
    {L"&Hilfe", kHelp, COUNT(kHelp)},
};

// The item is owner-drawn, so viewer_menu_draw_item paints a glyph in its place rather than this
// text.
const wchar_t* const g_viewer_menu_language_text = L"DE / EN";
