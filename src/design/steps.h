#pragma once

#include "design.h"

#include <QUndoCommand>

#include <memory>

// One step of the design's history. It keeps what the design gave it and
// hands it back to the design to undo or redo. A step is made once the
// canvas shows its result, so its first redo does nothing.
class Step : public QUndoCommand {
public:
    Step(Design &design, std::shared_ptr<Design::Kept> kept)
        : m_design(design)
        , m_kept(std::move(kept))
    { }

    // Shared, so that the history can be pushed again without copying it.
    std::shared_ptr<Design::Kept> kept() const { return m_kept; }

    void undo() override
    {
        m_design.exchange(*m_kept);
        m_done = false;
    }
    void redo() override
    {
        if (!m_done)
            m_design.exchange(*m_kept);
        m_done = true;
    }

private:
    Design &m_design;
    std::shared_ptr<Design::Kept> m_kept;
    bool m_done = true;
};
