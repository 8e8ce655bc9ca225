#pragma once
// Panel2 with Image1 on it, as on the main window, with colours that tell the
// panel's background, its caption and the pictures apart.

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include "ui/image_box.h"
#include "ui/panel.h"

struct TBoxColours {
    static inline const QColor Background{0, 150, 0};
    static inline const QColor Caption{0, 0, 255};
};

class TBoxFixture {
  public:
    TBoxFixture();

    TPanel Panel;
    TImage* Image;  // owned by panel
    QTemporaryDir Dir;

    // The image box's area within the panel.
    QRect BoxArea() const { return Image->geometry(); }
    // Loads a picture file made of the given bytes into the box.
    void Load(const QByteArray& bytes, const QString& name = "rimage.jpg");
    QImage Grab();
};

void StylePanel(TPanel& panel);
