/*
 * Maps the archive components' error and message numbers to their texts in three languages. One
 * static table, sorted by number, holds each number's Portuguese, English and Spanish text.
 * ArcErrorTextIn finds an entry by binary search and picks one of the three texts; ArcErrorText is
 * its Portuguese case; ArcErrorTexts hands out the whole table with its length for callers that
 * walk it. Every text is a string literal, so the returned pointers stay valid for the whole run
 * and must never be freed or written. The table must stay in ascending order of numbers, because
 * the search relies on that order.
 */
#include "resources/ArcErrorTexts.h"

#include <algorithm>
#include <iterator>

namespace mv {

namespace {
// The extension patterns of the archive filter, shared by the three texts of entry 26001. Adjacent
// string literals join at compile time, so "Compressed files " FILTER_PATTERNS becomes one
// literal: the label, a '|', then the semicolon-separated patterns. This is the same label|pattern
// layout that entry 26000 spells out in full. The split literal joins the same way: "...;*."
// followed by "xxe;..." gives "*.xxe". The macro is undefined right after the table, so the name
// does not reach later code.
#define FILTER_PATTERNS                                                                                      \
    "|*.ace;*.arc;*.arj;*.bh;*.cab;*.enc;*.exe;*.gz;*.ha;*.jar;*.lha;*.lzh;*.pak;*.rar;*.tar;*.uue;*."       \
    "xxe;*.z;*.zip;*.zoo"
// Sorted by number; looked up by binary search. Each number carries its text in
// Portuguese, English and Spanish, in that order.
const ArcErrorTextEntry Table[] = {
    {25102, "O arquivo é somente leitura", "The file is read-only", "El archivo es de solo lectura"},
    {25103, "O arquivo é oculto", "The file is hidden", "El archivo está oculto"},
    {25104, "O arquivo é de sistema", "The file is a system file", "El archivo es de sistema"},
    {25105, "O arquivo é um diretório", "The file is a folder", "El archivo es una carpeta"},
    {25106, "O Arquivo é um VolumeID", "The file is a volume label", "El archivo es una etiqueta de volumen"},
    {25107, "Atributo de Arquivo Inválido", "Invalid file attribute", "Atributo de archivo no válido"},
    {25108, "Erro no cabeçalho do arquivo", "Error in the file's header", "Error en la cabecera del archivo"},
    {25109, "Bloco com erros", "Block with errors", "Bloque con errores"},
    {25120, "Erro no código Huffman", "Error in the Huffman code", "Error en el código Huffman"},
    {25121, "Encontrado um código inválido", "An invalid code was found", "Se encontró un código no válido"},
    {25122, "Cabeçalho de comentário inválido", "Invalid comment header", "Cabecera de comentario no válida"},
    {25123, "Não há linha de começo", "There is no begin line", "No hay línea de comienzo"},
    {25134, "Número de bits incorreto (dados danificados, senha errada, ou dados cifrados que precisam de uma senha)",
     "Wrong number of bits (damaged data, a wrong password, or encrypted data that needs a password)",
     "Número de bits incorrecto (datos dañados, contraseña errónea, o datos cifrados que necesitan una contraseña)"},
    {25135, "Quebrada a sequência de Múltiplos Volumes", "The sequence of volumes is broken",
     "Se rompió la secuencia de volúmenes"},
    {25136, "Erro de gravação no arquivo", "Write error in the file", "Error de escritura en el archivo"},
    {25137, "Erro ao fechar o arquivo", "Error closing the file", "Error al cerrar el archivo"},
    {25138, "Código incompleto", "Incomplete code", "Código incompleto"},
    {25139, "Entrada corrompida", "Damaged entry", "Entrada dañada"},
    {25150, "Erro ao criar diretório", "Error creating the folder", "Error al crear la carpeta"},
    {25151, "Erro na checagem CRC do arquivo", "CRC check of the file failed",
     "Error en la comprobación CRC del archivo"},
    {25152, "O arquivo contém uma árvore de decodificação inválida",
     "The file holds an invalid decoding tree", "El archivo contiene un árbol de decodificación no válido"},
    {25153, "Erro na gravação do nome do disco multi-volume",
     "Error writing the name of the multi-volume disk", "Error al grabar el nombre del disco multivolumen"},
    {25154, "Discos não contém labels e nem número de série para comparação",
     "The disks have neither labels nor serial numbers to compare",
     "Los discos no tienen etiquetas ni números de serie para comparar"},
    {25155, "Não há espaço suficiente", "There is not enough space", "No hay espacio suficiente"},
    {25156, "Não foi possível criar o diretório", "The folder could not be created",
     "No fue posible crear la carpeta"},
    {25157, "Diretório inválido", "Invalid folder", "Carpeta no válida"},
    {25158, "Diretório inválido... Usando o diretório corrente", "Invalid folder... Using the current folder",
     "Carpeta no válida... Se usa la carpeta actual"},
    {25159, "Disco cheio", "Disk full", "Disco lleno"},
    {25160, "não está acessível.", "is not accessible.", "no está accesible."},
    {25161, "Fim de arquivo não encontrado", "End of file not found", "No se encontró el fin del archivo"},
    {25166, "Final de arquivo não esperado", "Unexpected end of file", "Fin de archivo inesperado"},
    {25167, "Fim da linha não esperado", "Unexpected end of line", "Fin de línea inesperado"},
    {25168, "EOL não encontrado", "End of line not found", "No se encontró el fin de línea"},
    {25169, "Erro ao apagar os arquivos", "Error deleting the files", "Error al borrar los archivos"},
    {25170, "Erro no comando de execução", "Error in the run command", "Error en el comando de ejecución"},
    {25171, "Mesmo nome de arquivo de entrada e saída", "The input and output files have the same name",
     "El archivo de entrada y el de salida tienen el mismo nombre"},
    {25172, "Arquivo não encontrado", "File not found", "Archivo no encontrado"},
    {25173, "Diferente tamanho de arquivo", "Different file size", "Tamaño de archivo distinto"},
    {25230, "Atenção, flags desconhecidos", "Warning, unknown flags", "Atención, indicadores desconocidos"},
    {25235, "Erro na abertura do arquivo", "Error opening the file", "Error al abrir el archivo"},
    {25236, "Erro na leitura do arquivo ou fim de arquivo não esperado",
     "Error reading the file, or unexpected end of file",
     "Error al leer el archivo o fin de archivo inesperado"},
    {25237, "Erro no cabeçalho CRC", "Error in the header CRC", "Error en el CRC de la cabecera"},
    {25238, "Erro no cabeçalho ID", "Error in the header ID", "Error en el ID de la cabecera"},
    {25239, "Quebra de linha inesperada", "Unexpected line break", "Salto de línea inesperado"},
    {25240, "Encontrada linha antes do 'BEGIN'", "Line found before 'BEGIN'",
     "Línea encontrada antes de 'BEGIN'"},
    {25241, "Caracteres ilegais foram descartados", "Illegal characters were discarded",
     "Se descartaron caracteres no permitidos"},
    {25242, "Tipo de arquivo inválido ou não suportado para essa operação",
     "Invalid or unsupported file type for this operation",
     "Tipo de archivo no válido o no soportado para esta operación"},
    {25243, "Nome de arquivo inválido", "Invalid file name", "Nombre de archivo no válido"},
    {25244, "Nome longo demais para o cabeçalho deste tipo de arquivo",
     "Name too long for the header of this type of archive",
     "Nombre demasiado largo para la cabecera de este tipo de archivo"},
    {25245, "Tamanho inválido em 'send_bits'", "Invalid size in 'send_bits'",
     "Tamaño no válido en 'send_bits'"},
    {25246, "'bit counts - gencodes' inconsistentes", "Inconsistent bit counts in the code tables",
     "Cuentas de bits incoherentes en las tablas de códigos"},
    {25247, "Tamanhos inválidos", "Invalid sizes", "Tamaños no válidos"},
    {25248, "Cabeçalho local inconsistente", "Inconsistent local header", "Cabecera local incoherente"},
    {25249, "Insuficiente 'lookahead'", "Not enough lookahead", "Anticipación insuficiente"},
    {25250, "Tamanho máximo de volumes é 999", "The largest number of volumes is 999",
     "El número máximo de volúmenes es 999"},
    {25253, "Memória insuficiente", "Not enough memory", "Memoria insuficiente"},
    {25255, "Objeto TMemoryStream não inicializado", "Memory stream not initialised",
     "Flujo de memoria no inicializado"},
    {25256, "O limite do formato foi excedido (um ZIP sem Zip64 guarda no máximo 65.534 entradas e 4 GiB)",
     "The format's limit was exceeded (a ZIP without Zip64 holds at most 65,534 entries and 4 GiB)",
     "Se superó el límite del formato (un ZIP sin Zip64 admite como máximo 65.534 entradas y 4 GiB)"},
    {25258, "Objeto TFileStream não inicializado", "File stream not initialised",
     "Flujo de archivo no inicializado"},
    {25259, "Cabeçalho não encontrado. Arquivo pode estar corrompido",
     "Header not found. The file may be damaged", "Cabecera no encontrada. El archivo puede estar dañado"},
    {25260, "Unrar.dll não encontrado", "RAR library not found", "No se encontró la biblioteca RAR"},
    {25261, "Cabinet.dll não encontrado", "Cabinet library not found",
     "No se encontró la biblioteca Cabinet"},
    {25262, "Ace.dll não encontrado", "ACE library not found", "No se encontró la biblioteca ACE"},
    {25264, "Arquivos GZip Multi-Volumes não suportado", "Multi-volume GZip files are not supported",
     "Los archivos GZip multivolumen no están soportados"},
    {25265, "Muitos diretórios encontrados", "Too many folders found", "Se encontraron demasiadas carpetas"},
    {25266, "Nada para decodificar", "Nothing to decode", "Nada que decodificar"},
    {25270, "Envento requerido não foi acionado", "A required event was not set",
     "No se asignó un evento necesario"},
    {25280, "Aspas abertas mas não fechadas", "Quotes opened but not closed",
     "Comillas abiertas y no cerradas"},
    {25281, "Parâmetros abertos mas não fechados", "Parameters opened but not closed",
     "Parámetros abiertos y no cerrados"},
    {25290, "Proteção por senha", "Password protection", "Protección por contraseña"},
    {25292, "Erro de procura", "Seek error", "Error de búsqueda"},
    {25293, "Duplo arquivo de decodificação Shannon-Fano encontrado",
     "Duplicate Shannon-Fano decoding table found", "Tabla de decodificación Shannon-Fano duplicada"},
    {25294, "Pasta desktop não encontrada", "Desktop folder not found",
     "No se encontró la carpeta del escritorio"},
    {25295, "Erro ao obter SHGetSpecialFolderLocation", "Error getting a special folder",
     "Error al obtener una carpeta especial"},
    {25296, "Erro ao obter alocador de memória Shell", "Error getting the shell's memory allocator",
     "Error al obtener el asignador de memoria del shell"},
    {25297, "Texto ilegal na procura de arquivos", "Illegal text in the file search",
     "Texto no permitido en la búsqueda de archivos"},
    {25298, "Overflow na Pilha", "Stack overflow", "Desbordamiento de pila"},
    {25299, "Erro de leitura/gravação de 'Stream'", "Stream read or write error",
     "Error de lectura o escritura del flujo"},
    {25324, "Este tipo de arquivo não suporta 'Streaming'", "This type of file does not support streaming",
     "Este tipo de archivo no admite flujo continuo"},
    {25325, "Equipamento não suporta cronometragem de alta performance",
     "The machine has no high-resolution timer", "El equipo no tiene temporizador de alta resolución"},
    {25326, "Método de compressão não suportado", "Compression method not supported",
     "Método de compresión no soportado"},
    {25327, "Tipo de arquivo desconhecido", "Unknown file type", "Tipo de archivo desconocido"},
    {25328, "Versão não suportada", "Version not supported", "Versión no soportada"},
    {25341, "A criptografia AES não é suportada", "AES encryption is not supported",
     "El cifrado AES no está soportado"},
    {25342, "Arquivos ARC com senha não são suportados: os dados cifrados não podem ser decodificados",
     "Password-protected ARC archives are not supported: the encrypted data cannot be decoded",
     "Los archivos ARC con contraseña no están soportados: los datos cifrados no se pueden decodificar"},
    {25350, "Erro ao atualizar arquivo", "Error updating the archive", "Error al actualizar el archivo"},
    {25400, "Abortado pelo usuário", "Cancelled by the user", "Cancelado por el usuario"},
    {25402, "Erro de versão", "Version error", "Error de versión"},
    {25450, "Requer api Win32", "Requires a system interface that is missing",
     "Requiere una interfaz del sistema que falta"},
    {25901, "A Extração deste cabinet requer o primeiro disco do backup",
     "Extracting this cabinet requires the first disk of the backup",
     "Extraer este cabinet requiere el primer disco de la copia de seguridad"},
    {25902, "Disco anterior do backup", "Previous disk of the backup",
     "Disco anterior de la copia de seguridad"},
    {25903, "Próximo disco do backup", "Next disk of the backup", "Disco siguiente de la copia de seguridad"},
    {25904, "Cabinet não pertence a este backup", "The cabinet does not belong to this backup",
     "El cabinet no pertenece a esta copia de seguridad"},
    {25905, "*Por favor insira o primeiro disquete do backup", "*Please insert the first disk of the backup",
     "*Por favor inserte el primer disco de la copia de seguridad"},
    {25906, "*Por favor insira o último disquete do backup", "*Please insert the last disk of the backup",
     "*Por favor inserte el último disco de la copia de seguridad"},
    {26000, "Todos_Arquivos (*.*)|*.*", "All files (*)|*", "Todos los archivos (*)|*"},
    {26001, "Arquivos Compactados " FILTER_PATTERNS, "Compressed files " FILTER_PATTERNS,
     "Archivos comprimidos " FILTER_PATTERNS},
    {26002, "Executáveis (*.exe)", "Executables (*.exe)", "Ejecutables (*.exe)"},
    {26513, "Não há senhas.", "There are no passwords.", "No hay contraseñas."},
    {26517, "Senha inválida", "Invalid password", "Contraseña no válida"},
    {26522, "Falha na Senha", "Password failed", "Falló la contraseña"},
    {26800, "Arquivo descartado", "File left out", "Archivo descartado"},
    {26801, "Link simbólico não extraído", "Symbolic link not extracted", "Enlace simbólico no extraído"},
    {26802, "Link simbólico não adicionado: os links não são guardados no arquivo compactado",
     "Symbolic link not added: links are not stored in the archive",
     "Enlace simbólico no añadido: los enlaces no se guardan en el archivo comprimido"},
    {26803, "Arquivo deixado de fora: outro arquivo desta operação já tem o mesmo nome no arquivo compactado",
     "File left out: another file of this run already has the same name in the archive",
     "Archivo omitido: otro archivo de esta operación ya tiene el mismo nombre en el archivo comprimido"},
    {26804, "Link físico não extraído", "Hard link not extracted", "Enlace físico no extraído"},
    {26859, "Nada a ser feito", "Nothing to do", "Nada que hacer"},
    {26899, "Diretório não existente... Criar?", "The folder does not exist... Create it?",
     "La carpeta no existe... ¿Crearla?"},
};
#undef FILTER_PATTERNS
} // namespace

// Portuguese is language 0, so this is ArcErrorTextIn with that index. A number without an entry
// gives nullptr here too: for example 25110, which falls in the gap between 25109 and 25120.
const char* ArcErrorText(int number) {
    return ArcErrorTextIn(number, 0);
}

// Finds the entry in two steps: a binary search for the first entry whose number is not below the
// one asked for, then a check that it is that exact number. Only after both does the language pick
// one of the entry's three text columns.
const char* ArcErrorTextIn(int number, int language) {
    // std::lower_bound needs the table sorted by number, which the table keeps. The comparator
    // takes an entry on the left and the bare number on the right, as lower_bound passes them. For
    // 25110 the search stops at the 25120 entry, the first number not below it; for 26900 it runs
    // off the end.
    auto it = std::lower_bound(std::begin(Table), std::end(Table), number,
                               [](const ArcErrorTextEntry& e, int n) { return e.number < n; });
    // Both kinds of miss end here. The end iterator covers a number above the last entry, 26899. A
    // different number covers one that falls in a gap or below the first entry: for 25000 the
    // search stops at 25102, which does not match.
    if (it == std::end(Table) || it->number != number) return nullptr;
    // Only 1 and 2 pick another column. Every other value, negative or above 2, falls to the
    // Portuguese text, so a wrong language never turns a number the table holds into nullptr.
    switch (language) {
    case 1:
        return it->english;
    case 2:
        return it->spanish;
    default:
        return it->text;
    }
}

// Gives callers the table itself, in ascending order of numbers. count receives the number of
// entries and the return value points at the first, so valid indexes run from 0 to count - 1. The
// entries are const and live for the whole run; the caller gets no copy and frees nothing.
const ArcErrorTextEntry* ArcErrorTexts(int& count) {
    // std::size counts the array's elements at compile time, so adding a row to the table changes
    // this count with no other edit.
    count = static_cast<int>(std::size(Table));
    return Table;
}

} // namespace mv
