#pragma once
// StatusBar1: a bar of text panels, left to right, each of its designed width
// or, when its text needs more, as wide as its text (the panels after it move
// right): a text is never cut, so a number never reads as another one.

#include <QList>
#include <QWidget>

class QLabel;

class TStatusBar : public QWidget {
    Q_OBJECT
  public:
    TStatusBar(const QList<int>& panelWidths, QWidget* parent = nullptr);

    int PanelCount() const;
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    const QLabel* Panel(int index) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void PlacePanels();

    QList<QLabel*> panels_;
    QList<int> designWidths_;
};
