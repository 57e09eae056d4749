// Answers the GTK print dialog as a user who keeps its choices and presses
// Print: the printer set to "Print to File" into a given PDF, everything else
// as the dialog opened. Records the pages the dialog offered to print.
#pragma once

#include "support/TestSupport.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <string>

class GtkPrintDialogDriver
{
public:
    GtkPrintDialogDriver() { m_source = g_timeout_add(50, &GtkPrintDialogDriver::Tick, this); }
    ~GtkPrintDialogDriver() { g_source_remove(m_source); }
    GtkPrintDialogDriver(const GtkPrintDialogDriver&) = delete;
    GtkPrintDialogDriver& operator=(const GtkPrintDialogDriver&) = delete;

    // The dialogs print into this file (it must not exist when one opens).
    void PrintInto(const std::string& path) { m_output = path; }
    // Dialogs answered with Print so far.
    int Answered() const { return m_answered; }
    // The page choice of the last dialog as it opened.
    GtkPrintPages OfferedPages() const { return m_offered; }
    // The page ranges of the last dialog as it opened, as "1-3,5" (1-based).
    const std::string& OfferedRanges() const { return m_ranges; }

private:
    static gboolean Tick(gpointer data)
    {
        static_cast<GtkPrintDialogDriver*>(data)->Step();
        return G_SOURCE_CONTINUE;
    }

    void Step()
    {
        GtkPrintUnixDialog* dialog = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next)
            if (GTK_IS_PRINT_UNIX_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                dialog = GTK_PRINT_UNIX_DIALOG(w->data);
        g_list_free(windows);
        // A new dialog can take the address of the last one: mark each.
        if (!dialog)
            return;
        GObject* object = G_OBJECT(dialog);
        if (!g_object_get_data(object, "driven"))
        {
            g_object_set_data(object, "driven", GINT_TO_POINTER(1));
            GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
            m_offered = gtk_print_settings_get_print_pages(settings);
            m_ranges.clear();
            gint count = 0;
            GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &count);
            for (gint i = 0; i < count; ++i)
                m_ranges += (i ? "," : "") + std::to_string(ranges[i].start + 1) + "-" +
                            std::to_string(ranges[i].end + 1);
            g_free(ranges);
            gtk_print_settings_set_printer(settings, "Print to File");
            gchar* uri = g_filename_to_uri(m_output.c_str(), nullptr, nullptr);
            gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
            g_free(uri);
            gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
            gtk_print_unix_dialog_set_settings(dialog, settings);
            g_object_unref(settings);
            return;
        }
        // Print once the file printer is chosen, as pressing the button does.
        GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
        if (GPOINTER_TO_INT(g_object_get_data(object, "driven")) == 1 && printer &&
            std::string(gtk_printer_get_name(printer)) == "Print to File")
        {
            g_object_set_data(object, "driven", GINT_TO_POINTER(2));
            ++m_answered;
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        }
    }

    guint m_source = 0;
    std::string m_output;
    int m_answered = 0;
    GtkPrintPages m_offered = GTK_PRINT_PAGES_ALL;
    std::string m_ranges;
};

// The number of pages of a PDF file by pdfinfo; -1 when it cannot be read.
inline int PdfPageCount(const std::string& path)
{
    std::string out;
    if (TestSupport::RunCommand({"pdfinfo", path}, &out) != 0)
        return -1;
    const size_t at = out.find("\nPages:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 7);
}
