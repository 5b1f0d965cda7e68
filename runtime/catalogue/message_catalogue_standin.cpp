// Stand-in until the catalogue itself is built: every text is given back as written (Japanese).
#include "runtime/catalogue/message_catalogue.h"

const char* LocalizeText(const char* japanese) { return japanese ? japanese : ""; }

const char16_t* LocalizeTextW(const char16_t* japanese) { return japanese ? japanese : u""; }
