#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

/// Answers the modal windows a test brings up, one step per window shown, in
/// order. Each step must close the window it is given. A window that comes up
/// when no step is left is rejected (so that a wrong window cannot hang the
/// test) and counted as unexpected.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QWidget* modal)>;

    explicit ModalScript(QObject* parent = nullptr) : QObject(parent) {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &ModalScript::poll);
        m_timer.start();
    }

    ModalScript& then(Step step) {
        m_steps.push_back(std::move(step));
        return *this;
    }

    int stepsLeft() const { return static_cast<int>(m_steps.size()); }
    int unexpected() const { return m_unexpected; }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        if (m_steps.empty()) {
            ++m_unexpected;
            modal->close();
            return;
        }
        const Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step(modal);
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
    int m_unexpected = 0;
};
