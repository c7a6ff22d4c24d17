#ifndef CLICKSLIDER_H
#define CLICKSLIDER_H

#include <QObject>

// Swallows mouse presses on the position slider, so that a click seeks
// through the time display's release handler instead of paging the slider.
class ClickSlider : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
