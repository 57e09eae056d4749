// A program of its own on the desktop that starts another one as a launcher
// does: once its window is the active one it asks the desktop for an
// activation token, starts the command with $XDG_ACTIVATION_TOKEN, prints
// "token <token>" and "exit <status>", and stays open until it is ended.
#include <cstdio>
#include <gtk/gtk.h>
#include <string>
#include <sys/wait.h>

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Launcher");
    gtk_window_set_default_size(GTK_WINDOW(window), 500, 400);
    gtk_widget_show_all(window);
    while (!gtk_window_is_active(GTK_WINDOW(window)))
        g_main_context_iteration(nullptr, TRUE);
    std::printf("launcher: active\n");
    std::fflush(stdout);

    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(window));
    GAppInfo* info = g_app_info_create_from_commandline(argv[1], "launched", G_APP_INFO_CREATE_NONE, nullptr);
    char* token =
        info ? g_app_launch_context_get_startup_notify_id(G_APP_LAUNCH_CONTEXT(context), info, nullptr)
             : nullptr;
    std::printf("launcher: token %s\n", token ? token : "");
    std::fflush(stdout);

    char** env = g_get_environ();
    if (token)
        env = g_environ_setenv(env, "XDG_ACTIVATION_TOKEN", token, TRUE);
    int status = -1;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv + 1, env, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status,
                      &error))
    {
        std::printf("launcher: exit failed: %s\n", error->message);
        g_error_free(error);
    }
    else
        std::printf("launcher: exit %d\n",
                    g_spawn_check_wait_status(status, nullptr) ? 0 : WEXITSTATUS(status));
    std::fflush(stdout);
    g_strfreev(env);
    g_free(token);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
