#pragma once
// A panel: a frame with a single-line border, an inner margin of BorderWidth
// pixels and a caption drawn centred in the area inside that margin. Children
// are placed relative to the panel's outer corner; the border is the outermost
// pixel on each side.

#include <QFrame>
#include <QString>

class TPanel : public QFrame {
    Q_OBJECT
  public:
    explicit TPanel(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    void SetBorderWidth(int width);
    int BorderWidth() const { return borderWidth_; }
    // The area in which the caption is centred.
    QRect CaptionArea() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString caption_;
    int borderWidth_ = 0;
};
