#include "app/task.h"

#include <vector>

void addTask(TaskSet& set, Task* task) {
    task->status = TASK_ACTIVE;
    set.emplace(task->priority, task);
}

void removeTask(TaskSet& set, const Task* task) {
    set.erase(task->priority);
}

void clearTasks(TaskSet& set) {
    set.clear();
}

bool hasTasks(const TaskSet& set) {
    return !set.empty();
}

void runTasks(TaskSet& set, std::uint32_t delta) {
    // Starts without storage, so a pass in which nothing finishes allocates nothing.
    std::vector<Task*> finished;
    for (const auto& entry : set) {
        Task* task = entry.second;
        task->update(delta);
        if (task->status == TASK_FINISHED) {
            finished.push_back(task);
        }
    }
    // Changing the set only after the visit keeps the iteration valid; a
    // successor therefore first runs in the next pass. It is added before its
    // predecessor leaves, so a successor that shares a still-held priority is
    // refused.
    for (Task* task : finished) {
        if (task->next != nullptr) {
            addTask(set, task->next);
        }
        removeTask(set, task);
    }
}
