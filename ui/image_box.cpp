#include "ui/image_box.h"

#include <QPaintEvent>
#include <QPainter>

#include "ui/jpeg_picture.h"

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // No background of its own: where the picture does not reach, the parent
    // panel (and its caption) shows through.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

TImage::~TImage() = default;

void TImage::LoadFromFile(const QString& path) {
    Clear();
    auto next = std::make_unique<TJpegPicture>();
    next->LoadFromFile(path);
    if (next->Bitmap().isNull()) {
        const std::string& reason = next->DecodeError();
        throw EJpegError(reason.empty() ? std::string("JPEG picture not decoded") : reason);
    }
    picture_ = std::move(next);
    update();
}

void TImage::Clear() {
    if (!picture_) return;
    picture_.reset();
    update();
}

bool TImage::HasPicture() const { return picture_ != nullptr; }

const TJpegPicture* TImage::Picture() const { return picture_.get(); }

void TImage::paintEvent(QPaintEvent* event) {
    if (!picture_) return;
    const QImage& bitmap = picture_->Bitmap();
    if (bitmap.isNull()) return;
    // Unscaled from the top-left corner; only the part that needs repainting.
    const QRect area = event->rect() & bitmap.rect();
    if (area.isEmpty()) return;
    QPainter painter(this);
    painter.drawImage(area.topLeft(), bitmap, area);
}
