// CDocTabWidget: the Ctrl+Tab document switcher of the source window. Lists the open documents
// with the most recently activated first; releasing Ctrl selects the current entry.
#pragma once

#include "gui/widgets/CDockablePopup.h"

class QLabel;
class QListWidget;

class CDocTabWidget : public CDockablePopup {
  Q_OBJECT
public:
  enum { ROLE_PATH = 33 }; // item data role of an entry's full path

  explicit CDocTabWidget(QWidget* pParent = nullptr);
  ~CDocTabWidget() override;

  void AddDocument(const QString& Path, bool AtFront);
  QString GetCurrentPath() const;
  QListWidget* GetList() const { return m_pList; }

signals:
  void DocumentSelected(QString FilePath);

public slots:
  void OnDocumentOpened(QString FilePath);
  void OnDocumentClosed(QString FilePath);
  void OnActiveDocumentChanged(QString FilePath);

private slots:
  void OnCurrentRowChanged(int Index);

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void keyPressEvent(QKeyEvent* pEvent) override;
  void keyReleaseEvent(QKeyEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

private:
  QListWidget* m_pList = nullptr;
  QLabel* m_pFileName = nullptr;
  QLabel* m_pFileType = nullptr;
  QLabel* m_pDirPath = nullptr;
};
