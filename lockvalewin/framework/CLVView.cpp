/*
 * Destroying a view detaches it from its document; updates repaint it.
 */
#include "framework/CLVView.h"

#include "framework/CLVDocument.h"

CLVView::~CLVView() {
  if (document_ != nullptr) document_->RemoveView(this);
}

void CLVView::OnUpdate(CLVView*, intptr_t, QObject*) {
  update();
}
