/*
 * Switches the library's default font to the small debug face, and sets the default size back to
 * the message font size that SystemState keeps.
 */
#include "runtime/shell/debug_view_font.h"

#include "library/font/default_font.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/picture/system_state.h"

void SetDebugViewFont() {
  SetDefaultFontName(LocalizeText("Meiryo"), -1);
  SetDefaultFontSize(11);
  SetDefaultFontType(2);
  SetDefaultFontThickness(5);
}

void RestoreMessageFontSize() { SetDefaultFontSize(SystemState.messageFontSize); }
