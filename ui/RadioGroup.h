#pragma once
// A captioned group of radio items with one selected index, like the option
// groups users know: setting the index from the program clamps it into
// -1 ... last item, and every change to an item (by the user or the program)
// raises clicked().
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QRadioButton;

namespace orv {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget* parent = nullptr);

    void SetItems(const QStringList& items);
    int ItemCount() const { return static_cast<int>(m_buttons.size()); }
    QRadioButton* Item(int index) const { return m_buttons.value(index); }

    int ItemIndex() const { return m_index; }
    void SetItemIndex(int index);

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void select(int index);
    void layoutItems();

    QList<QRadioButton*> m_buttons;
    int m_index = -1;
};

} // namespace orv
