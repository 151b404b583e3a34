// Modal message boxes, behind a seam that tests replace (platform/testing.h).
#pragma once

#include <QString>
#include <QWidget>

#include "platform/testing.h"

namespace win {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// A modal box with `text` and an OK button; the caption is the application
// title.
void ShowMessage(QWidget* parent, const QString& text);
// A modal error box with OK and Cancel; IDOK or IDCANCEL.
int ShowErrorBox(QWidget* parent, const QString& caption, const QString& text);

}  // namespace win
