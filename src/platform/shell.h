// Modal message boxes, behind a seam that tests replace (platform/testing.h).
// Texts are UTF-8.
#pragma once

#include <string>

#include "platform/testing.h"

namespace win {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class TForm;

// A modal box with `text` and an OK button; the caption is the application
// title.
void ShowMessage(TForm* parent, const std::string& text);
// A modal error box with OK and Cancel; IDOK or IDCANCEL.
int ShowErrorBox(TForm* parent, const std::string& caption, const std::string& text);

}  // namespace win
