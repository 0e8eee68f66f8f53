/*
 * Counts the hosts of a window's shared toast layer in a dynamic property on the layer itself.
 * Each constructor adds one, and the destructor that brings the count to zero deletes the layer.
 * If the layer is already gone, the destructor does nothing.
 */
#include "kit/ToastHost.h"

#include "kit/ToastLayer.h"

#include <QWidget>

namespace vellumo {

namespace {

const char* const kHostCount = "vellumoToastHosts";

} // namespace

ToastHost::ToastHost(QWidget* window)
    : QObject(window)
    , m_layer(ToastLayer::shared(window))
{
    m_layer->setProperty(kHostCount, m_layer->property(kHostCount).toInt() + 1);
}

ToastLayer* ToastHost::layer() const
{
    return m_layer.data();
}

ToastHost::~ToastHost()
{
    if (!m_layer)
        return;
    const int left = m_layer->property(kHostCount).toInt() - 1;
    m_layer->setProperty(kHostCount, left);
    if (left <= 0)
        delete m_layer.data();
}

} // namespace vellumo

#include "moc_ToastHost.cpp"
