// Tasks and the task set: a tiny cooperative scheduler. The frame loop calls
// runTasks once per pass; tasks run in ascending priority, and a task ends
// itself by setting status to TASK_FINISHED, naming a successor in next.
// The set never owns its tasks. Used from one thread only.
#pragma once

#include <cstdint>
#include <map>

enum : std::int32_t { TASK_ACTIVE = 0, TASK_FINISHED = 2 };

class Task {
  public:
    virtual ~Task() = default;
    // One step of the task's work; delta is milliseconds since the previous pass.
    virtual void update(std::uint32_t delta) = 0;

    // A task counts as finished until addTask schedules it.
    std::int32_t status = TASK_FINISHED;
    // The task's key in a TaskSet; lower runs first. Must not change while scheduled.
    std::int32_t priority = 0;
    // Scheduled in this task's place when it finishes; not owned.
    Task* next = nullptr;
};

// Scheduled tasks by priority; priorities are unique within a set.
using TaskSet = std::map<std::int32_t, Task*>;

// Marks the task active, then schedules it unless its priority is taken, in
// which case the set keeps the task it has and nothing is reported.
void addTask(TaskSet& set, Task* task);
// Unschedules whichever task holds the given task's priority.
void removeTask(TaskSet& set, const Task* task);
// Unschedules every task; statuses stay as they are.
void clearTasks(TaskSet& set);
bool hasTasks(const TaskSet& set);
// One scheduling pass: update(delta) on every task in ascending priority, then
// each finished task, in that order, has its successor added and is removed.
void runTasks(TaskSet& set, std::uint32_t delta);
