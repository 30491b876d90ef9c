#pragma once

#include <QString>
#include <functional>

class QPrinter;

// Prints a rich-text report page by page with a footer line at the bottom of every page (page
// numbers, print time, caption), which QTextDocument::print cannot add. The footer is asked for
// with the 1-based page number and the page count.
void imprimePaginado(
    QPrinter* impressora, const QString& html, const std::function<QString(int pagina, int paginas)>& rodape);
