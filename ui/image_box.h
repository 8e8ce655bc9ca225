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

    // Reads the JPEG file and decodes it at once, so that the box never holds
    // a picture it cannot draw. Throws EJpegError (ui/jpeg_picture.h) with the
    // reason (libjpeg's words, a size limit, the file's error) when the file
    // cannot be read or decoded; the box is then empty.
    void LoadFromFile(const QString& path);
    // Drops the picture: the parent panel shows through everywhere.
    void Clear();
    bool HasPicture() const;
    const TJpegPicture* Picture() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::unique_ptr<TJpegPicture> picture_;
};
