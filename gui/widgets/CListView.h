// CListView: a list view whose preferred height follows the number of rows of its model, up to
// a limit of visible rows; the match list of the quick find widget.
#pragma once

#include <QListView>

class CListView : public QListView {
  Q_OBJECT
public:
  explicit CListView(QWidget* pParent = nullptr);

  QSize sizeHint() const override;
  void setModel(QAbstractItemModel* pModel) override;

  int MaxVisibleRows = 10; // rows the size hint allows for

public slots:
  void OnLayoutChanged();
  void UpdateSizeHint();

private:
  QSize _SizeHint{0, 0}; // what sizeHint returns; (0, 0) until first computed
};
