// Modal message boxes, behind a seam that tests replace (seams.h).
// Texts are UTF-8.
#pragma once

#include <string>

namespace win {

enum class TBoxKind { Message, Error };

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class TForm;

// A modal box with `text` and an OK button; the caption is the application
// title.
void ShowMessage(TForm* parent, const std::string& text);
// A modal error box with OK and Cancel; IDOK or IDCANCEL.
int ShowErrorBox(TForm* parent, const std::string& caption, const std::string& text);

// The system's own box of that kind (each system's back-end): what the two
// above show when no test has put a hook in place.
int SystemBox(TForm* parent, TBoxKind kind, const std::string& caption, const std::string& text);

}  // namespace win
