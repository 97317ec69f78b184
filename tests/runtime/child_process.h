// Runs a program as a child process and collects what it wrote and how it ended.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

struct ChildResult {
    int exit_status = -1;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Starts the program, drains its output and then waits for it to end. The directory change happens
// before the program is loaded, so a relative program path is looked up from working_directory. A
// failed start gives status -1 and empty texts.
inline ChildResult run_child(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& working_directory = "") {
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the new program; the duplicates on its
    // standard streams do not inherit the flag and stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return {};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    if (!working_directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    }

    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of texts, which must not grow or change until the spawn
    // call is done.
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, its reads would never see end of file and the loop below
    // would not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);

    ChildResult result;
    // Read both pipes together so neither can fill up and stall the child.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    while (spawned == 0 && open_pipes > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A hang-up may arrive without readable data; the read then returns 0 and retires the
            // pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                // poll skips negative descriptors. The real one is still in the pipe array and is
                // closed after the loop.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (spawned != 0) return result;

    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    return result;
}
