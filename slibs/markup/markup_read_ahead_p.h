#pragma once

// The drawing of a markup while it is read (CMarkupController::BeginReadAhead).

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "markup_controller.h"
#include "markup_set.h"

// Neither hidden nor highlighted, nor any member of it: what a layer may draw.
bool IsPlainEntity(CVectorEntity& entity);

class CMarkupController::CReadAhead final : public CMarkupReadObserver
{
public:
    // Consecutive plain entities drawn on one layer, in their list order.
    struct CSegment
    {
        CCanvas* layer = nullptr;
        CEntityList entities;
    };

    // The reference layer is never drawn on: the paint's own fresh layer is
    // compared with it. Each layer takes one segment.
    CReadAhead(CMarkupController& controller, CMarkupSet& set, std::unique_ptr<CCanvas> reference,
               std::vector<std::unique_ptr<CCanvas>> layers, bool reviewColors, bool finishes);
    // Stops the drawing and lets go of the set.
    ~CReadAhead();
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // False when no thread could be had.
    bool Start();

    void EntityRead(CMarkupDocument& document, CVectorEntity& entity) noexcept override;
    void ReadEnded(bool whole) noexcept override;

    // Stops the drawing and lets go of the set; what was drawn stays for a
    // paint when a whole read drew it.
    void Keep();
    bool Kept() const { return m_kept; }

    // Whether a paint of the region in this state may take the segments drawn.
    bool Fits(CCanvas& canvas, const CDRect& region, bool reviewColors) const;
    const std::vector<CSegment>& Segments() const { return m_segments; }

private:
    // The drawing thread: the entities handed over, in turn, until told to end.
    void Run();
    void Take(CVectorEntity& entity);

    // What a note's drawing shows that may change without a change to its
    // document: the number the controller gives it, its flag and the note
    // attached. Noted for the notes drawn ahead (a group's members too).
    struct CNoteShown
    {
        CVectorEntity* entity = nullptr;
        unsigned displayNumber = 0;
        bool userFlag = false;
        bool hasNote = false;
        int noteNumber = 0;

        static CNoteShown Of(CVectorEntity& entity);
        bool operator==(const CNoteShown&) const = default;
    };
    void NoteShown(CVectorEntity& entity);
    // Stops the thread after the entity it draws, or once it drew all that
    // was handed over; nothing is handed over after.
    void Stop(bool finish = false) noexcept;

    CMarkupController& m_controller;
    CMarkupSet& m_set;
    std::unique_ptr<CCanvas> m_reference;
    std::vector<std::unique_ptr<CCanvas>> m_layers;
    const bool m_reviewColors;
    const bool m_finishes;
    // The page shown: only its entities are drawn.
    const int m_pageIndex;
    CDRect m_region;

    // Reading thread only.
    std::vector<CVectorEntity*> m_batch;
    CMarkupDocument* m_document = nullptr;
    bool m_whole = false;
    bool m_ended = false;
    bool m_kept = false;
    unsigned m_generation = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<CVectorEntity*> m_handed; // under the mutex
    bool m_ending = false;                 // under the mutex
    std::atomic<bool> m_stopNow{false};
    std::thread m_thread;

    // Drawing thread until it ends.
    std::vector<CSegment> m_segments;
    CSegment* m_open = nullptr;
    size_t m_nextLayer = 0;
    bool m_done = false; // no more entities can be taken
    std::vector<CNoteShown> m_notesShown;
};
