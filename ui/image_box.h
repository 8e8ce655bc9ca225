#pragma once
// Image1: shows a JPEG picture unscaled from its top-left corner, clipped to
// the box; where no picture covers, the parent panel shows through.

#include <QWidget>
#include <memory>

class TJpegPicture;

class TImage : public QWidget {
    Q_OBJECT
  public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    // Reads the file's JPEG header. Throws EJpegError (ui/jpeg_picture.h) when
    // libjpeg rejects it; the box then keeps its previous picture.
    void LoadFromFile(const QString& path);
    bool HasPicture() const;
    const TJpegPicture* Picture() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::unique_ptr<TJpegPicture> picture_;
};
