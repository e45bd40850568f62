/*
 * Holds the tool bar's contents as constant data read by the tool-bar code. Each table slot in
 * display order gives an icon index, a command and an initial enabled state. The tip lookup is a
 * stateless switch from command id to a German literal, and only the slideshow text depends on the
 * flag passed in.
 */
#include "viewer/viewer_toolbar_table.h"

#include "viewer/viewer_commands_rules.h"

// The entries at 0-based positions 12 and 21 are separators. Icon indices follow the resource
// order, not display order (the second slot uses icon 18), so the two orders are independent.
// Entries with 0 start disabled until viewer_toolbar_enable turns them on.
const ViewerToolbarButton g_viewer_toolbar_buttons[VIEWER_TOOLBAR_ENTRY_COUNT] = {
    {0, VCMD_OPEN, 1},         {18, VCMD_SLIDESHOW, 1},   {19, VCMD_THUMBNAILS, 1}, {1, VCMD_SAVE_AS, 0},
    {2, VCMD_PRINT, 0},        {3, VCMD_DELETE, 0},       {4, VCMD_CUT, 0},         {5, VCMD_COPY, 0},
    {6, VCMD_PASTE, 0},        {7, VCMD_UNDO, 0},         {8, VCMD_REDO, 0},        {9, VCMD_INFO, 1},
    {-1, 0, 1},                {10, VCMD_ZOOM_IN, 1},     {11, VCMD_ZOOM_OUT, 1},   {12, VCMD_PREV_IMAGE, 1},
    {13, VCMD_NEXT_IMAGE, 1},  {14, VCMD_FIT, 1},         {15, VCMD_ZOOM_100, 1},   {20, VCMD_PREV_PAGE, 0},
    {21, VCMD_NEXT_PAGE, 0},   {-1, 0, 1},                {16, VCMD_SETTINGS, 1},   {17, VCMD_TAMSEL, 1},
    {22, VCMD_ABOUT, 1},       {23, VCMD_GIMP, 0},
};

// Any id without a case, such as a separator's command 0, returns "", which the notify handler
// copies as an empty tip.
const wchar_t* viewer_toolbar_tip(int command, int slideshow_running)
{
    switch (command) {
    case VCMD_OPEN: return L"Bild öffnen";
    case VCMD_SAVE_AS: return L"Speichern unter...";
    case VCMD_PRINT: return L"Drucken (Strg+P)";
    case VCMD_DELETE: return L"Bild löschen";
    case VCMD_COPY: return L"Bild oder Auswahl kopieren";
    case VCMD_UNDO: return L"Letzte Bildbearbeitung rückgängig";
    case VCMD_INFO: return L"Bildinformationen (I)";
    case VCMD_ABOUT: return L"Über Velisk";
    case VCMD_CROP: return L"Auf Auswahl freistellen";
    case VCMD_ZOOM_IN: return L"Vergrößern";
    case VCMD_ZOOM_OUT: return L"Verkleinern";
    case VCMD_PREV_IMAGE: return L"Vorheriges Bild";
    case VCMD_NEXT_IMAGE: return L"Nächstes Bild";
    case VCMD_FIT: return L"Bild einpassen";
    case VCMD_ZOOM_100: return L"100 Prozent (Strg+H)";
    case VCMD_PREV_PAGE: return L"Vorherige Seite / vorheriges Symbol (Strg+Bild auf)";
    case VCMD_NEXT_PAGE: return L"Nächste Seite / nächstes Symbol (Strg+Bild ab)";
    case VCMD_EFFECTS: return L"Effekte (Strg+E)";
    case VCMD_THUMBNAILS: return L"Thumbnails";
    case VCMD_SLIDESHOW: return slideshow_running ? L"Diashow beenden" : L"Diashow";
    case VCMD_CUT: return L"Markierten Bereich ausschneiden";
    case VCMD_PASTE: return L"Bild aus der Zwischenablage einfügen";
    case VCMD_GIMP: return L"Mit GIMP öffnen";
    case VCMD_REDO: return L"Rückgängig gemachte Bildbearbeitung wiederholen (Strg+J)";
    case VCMD_SETTINGS: return L"Einstellungen";
    case VCMD_TAMSEL: return L"Mit Tamsel optimieren";
    default: return L"";
    }
}
