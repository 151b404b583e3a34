// What every back-end's picture window does alike: the cursor, the
// tooltip, the choice, and the two saves.
#include "platform/ui/pictureview.h"

#include "platform/services/files.h"
#include "platform/ui/shell.h"

namespace win {

TDrawing TPictureWindow::Framed() const {
    TDrawing drawing = source_->Picture(Scale());
    // Over the spot's neighbours, never over the spot itself.
    if (cursor_ && cursor_->Box.W > 0) AddFrame(drawing, cursor_->Box);
    return drawing;
}

void TPictureWindow::Refresh() {
    source_->Refresh();
    if (cursor_) cursor_ = source_->SpotOf(cursor_->Item, Scale());
    Shown();
}

void TPictureWindow::Choose(std::size_t choice, int option) {
    source_->SetChoice(choice, option);
    // Another span or other rows: the old spot means something else now.
    cursor_.reset();
    Shown();
}

void TPictureWindow::Press(TPictureKey key) {
    if (std::optional<TPictureSpot> next = source_->Step(cursor_, key, Scale())) cursor_ = std::move(next);
    Shown();
}

void TPictureWindow::ChooseAt(int x, int y) {
    std::optional<TPictureSpot> spot = source_->SpotAt(x, y, Scale());
    if (!spot) return;
    cursor_ = spot;
    Shown();
    source_->Choose(*spot);
}

std::string TPictureWindow::HintAt(int x, int y) const {
    const std::optional<TPictureSpot> spot = source_->SpotAt(x, y, Scale());
    return spot ? spot->Text : std::string();
}

void TPictureWindow::SavePicture() {
    const std::optional<std::string> file =
        AskSaveFileName(&owner_, "保存图片", source_->FileStem() + ".png", "PNG (*.png)");
    if (!file) return;
    std::string why;
    if (!SavePng(source_->Picture(Scale()), *file, &why)) ShowMessage(&owner_, "无法保存 " + *file + ":\n" + why);
}

void TPictureWindow::SaveData() {
    const std::optional<std::string> file =
        AskSaveFileName(&owner_, "保存数据", source_->FileStem() + ".csv", "CSV (*.csv)");
    if (!file) return;
    std::string why;
    if (!WriteWholeFile(*file, source_->Csv(), &why)) ShowMessage(&owner_, "无法保存 " + *file + ":\n" + why);
}

}  // namespace win
