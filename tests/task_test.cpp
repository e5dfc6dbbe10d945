/*
 * Checks a set of tasks keyed by priority: adding, running, removing and clearing tasks, and the
 * hand-over from a finished task to its successor. Probe tasks write "name:delta" into the
 * fixture's journal on each update, so call order and arguments compare as plain strings. The set
 * works on the tests' own local objects through pointers, so their fields can be read back after a
 * pass. A task's status is read after its own update; a finished task's successor gets its first
 * update in the following pass.
 */
#include "app/task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Records its updates in a shared journal and can be told to finish.
class ProbeTask : public Task {
  public:
    // The priority is the key in the set, so it is fixed here, before addTask sees the task.
    ProbeTask(std::vector<std::string>& journal, std::string name, std::int32_t prio)
        : journal(journal), name(std::move(name)) {
        priority = prio;
    }
    void update(std::uint32_t delta) override {
        // The entry is written before the status changes, so a finishing update still shows in the
        // journal.
        journal.push_back(name + ":" + std::to_string(delta));
        if (finishOnUpdate) {
            status = TASK_FINISHED;
        }
    }
    std::vector<std::string>& journal;
    std::string name;
    bool finishOnUpdate = false;
};

class TaskSetTest : public ::testing::Test {
  protected:
    std::vector<std::string> journal;
    TaskSet set;
};
} // namespace

TEST_F(TaskSetTest, NewTaskCountsAsFinishedUntilAdded) {
    ProbeTask task(journal, "a", 5);
    EXPECT_EQ(task.status, TASK_FINISHED);
    EXPECT_EQ(task.next, nullptr);
    addTask(set, &task);
    EXPECT_EQ(task.status, TASK_ACTIVE);
    EXPECT_TRUE(hasTasks(set));
}

TEST_F(TaskSetTest, RunsInAscendingPriorityWithTheSameDelta) {
    ProbeTask high(journal, "high", 7), zero(journal, "zero", 0), negative(journal, "neg", -3);
    addTask(set, &high);
    addTask(set, &zero);
    addTask(set, &negative);
    runTasks(set, 16);
    EXPECT_EQ(journal, (std::vector<std::string>{"neg:16", "zero:16", "high:16"}));
}

// A task's status does not prove membership: the refused one is marked active too, while the first
// keeps its place.
TEST_F(TaskSetTest, DuplicatePriorityIsRefusedButMarkedActive) {
    ProbeTask first(journal, "first", 1), second(journal, "second", 1);
    addTask(set, &first);
    addTask(set, &second);
    EXPECT_EQ(second.status, TASK_ACTIVE);
    // Stops the test on a wrong size, before at() looks for a key that may be absent.
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.at(1), &first);
}

// The stranger was never added, yet removing it takes out the scheduled task, since both have
// priority 4. The removed task's status stays as it was.
TEST_F(TaskSetTest, RemoveGoesByPriorityWhicheverTaskHoldsIt) {
    ProbeTask scheduled(journal, "scheduled", 4), stranger(journal, "stranger", 4);
    addTask(set, &scheduled);
    removeTask(set, &stranger);
    EXPECT_FALSE(hasTasks(set));
    EXPECT_EQ(scheduled.status, TASK_ACTIVE);
    removeTask(set, &stranger); // nothing left to remove: no effect
    EXPECT_FALSE(hasTasks(set));
}

TEST_F(TaskSetTest, ClearKeepsStatuses) {
    ProbeTask a(journal, "a", 1), b(journal, "b", 2);
    addTask(set, &a);
    addTask(set, &b);
    clearTasks(set);
    EXPECT_FALSE(hasTasks(set));
    EXPECT_EQ(a.status, TASK_ACTIVE);
    EXPECT_EQ(b.status, TASK_ACTIVE);
    // The emptied set takes tasks again and runs only those: nothing of what
    // was cleared is left behind in it.
    addTask(set, &b);
    runTasks(set, 5);
    EXPECT_EQ(journal, std::vector<std::string>{"b:5"});
}

// The successor's priority 2 lies above the finished task's 1, yet the first pass journals only
// "first:1".
TEST_F(TaskSetTest, FinishedTaskIsReplacedByItsSuccessorFromTheNextPass) {
    ProbeTask first(journal, "first", 1), successor(journal, "successor", 2);
    first.finishOnUpdate = true;
    first.next = &successor;
    addTask(set, &first);
    runTasks(set, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"first:1"}));
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.at(2), &successor);
    EXPECT_EQ(successor.status, TASK_ACTIVE);
    EXPECT_EQ(first.next, &successor); // removal leaves the task's fields alone
    runTasks(set, 2);
    EXPECT_EQ(journal.back(), "successor:2");
}

TEST_F(TaskSetTest, FinishedTaskWithoutSuccessorEmptiesTheSet) {
    ProbeTask only(journal, "only", 0);
    only.finishOnUpdate = true;
    addTask(set, &only);
    runTasks(set, 1);
    EXPECT_FALSE(hasTasks(set));
    EXPECT_EQ(only.status, TASK_FINISHED);
}

// The successor is tried while the finished task still holds priority 3, so it is refused; then
// the finished task is removed, which leaves nothing.
TEST_F(TaskSetTest, SuccessorWithTheSamePriorityIsRefusedAndBothLeave) {
    ProbeTask first(journal, "first", 3), successor(journal, "successor", 3);
    first.finishOnUpdate = true;
    first.next = &successor;
    addTask(set, &first);
    runTasks(set, 1);
    EXPECT_FALSE(hasTasks(set));
    EXPECT_EQ(successor.status, TASK_ACTIVE);
}

// Adding the task again marks it active but is refused, as it still holds priority 3 itself; its
// removal follows.
TEST_F(TaskSetTest, TaskThatIsItsOwnSuccessorLeavesMarkedActive) {
    ProbeTask loop(journal, "loop", 3);
    loop.finishOnUpdate = true;
    loop.next = &loop;
    addTask(set, &loop);
    runTasks(set, 1);
    EXPECT_FALSE(hasTasks(set));
    EXPECT_EQ(loop.status, TASK_ACTIVE);
}

TEST_F(TaskSetTest, TwoFinishingTasksAreProcessedInAscendingPriority) {
    // The lower task's successor wants the higher task's priority: it is
    // refused, because the higher task is removed only after it.
    ProbeTask low(journal, "low", 1), high(journal, "high", 2);
    ProbeTask wantsTwo(journal, "wantsTwo", 2), wantsOne(journal, "wantsOne", 1);
    low.finishOnUpdate = high.finishOnUpdate = true;
    low.next = &wantsTwo;
    high.next = &wantsOne;
    addTask(set, &low);
    addTask(set, &high);
    // wantsTwo is refused while high holds 2, then low leaves and frees 1, so wantsOne gets in
    // before high leaves.
    runTasks(set, 1);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.at(1), &wantsOne);
    EXPECT_EQ(wantsTwo.status, TASK_ACTIVE);
}

TEST_F(TaskSetTest, StatusSetByAnotherTaskIsReadAfterTheTasksOwnUpdate) {
    // "setter" runs first and finishes "later", which is collected this pass;
    // finishing "earlier" only counts if it is still finished after its own
    // next update.
    struct Setter : ProbeTask {
        using ProbeTask::ProbeTask;
        // Must be set before the first pass, as update writes through it unchecked.
        Task* victim = nullptr;
        void update(std::uint32_t delta) override {
            ProbeTask::update(delta);
            victim->status = TASK_FINISHED;
        }
    };
    ProbeTask earlier(journal, "earlier", 0), later(journal, "later", 9);
    Setter setter(journal, "setter", 5);
    setter.victim = &later;
    addTask(set, &earlier);
    addTask(set, &setter);
    addTask(set, &later);
    runTasks(set, 1);
    EXPECT_EQ(set.count(9), 0u);

    // "earlier" has priority 0 and "setter" 5, so the status is set too late for this pass and
    // counts in the next.
    setter.victim = &earlier;
    runTasks(set, 1);
    EXPECT_EQ(set.count(0), 1u); // set after its update: not collected yet
    runTasks(set, 1);
    EXPECT_EQ(set.count(0), 0u);
}
