#pragma once
// StatusBar1: a bar of fixed-width text panels, left to right.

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

  private:
    QList<QLabel*> panels_;
};
