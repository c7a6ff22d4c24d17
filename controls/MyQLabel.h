#ifndef MYQLABEL_H
#define MYQLABEL_H

#include <QLabel>

// A label that reports a press of any mouse button.
class MyQLabel : public QLabel {
    Q_OBJECT

public:
    explicit MyQLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

#endif
