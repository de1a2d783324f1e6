#pragma once
#include <string>

namespace eng {

// Path of an installed font file in exactly this family (a fontconfig match that falls
// back to another family does not count); empty when there is none.
std::string FindFontFile(const std::string& family, bool bold);

}  // namespace eng
