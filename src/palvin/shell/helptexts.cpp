/*
 * Supplies the fixed Slovenian texts of the help page, one function for each topic. Nothing is
 * computed or filled in: every text is one literal joined from adjacent pieces, with its line
 * breaks written out. The texts describe rules that live in other code, such as the password
 * choice and the folders, so a change of behaviour there needs a matching change here.
 */
#include "palvin/shell/helptexts.h"

namespace zu::palvin {

// The line on CONNECT follows connectGeslo: two characters or more are the password itself,
// otherwise the user's saved password comes first and the numbers 1 to 4 after it. Parameters 5
// and 6 are the folders that DezFolders::applyParameters takes over, and REPLIKACIJA corresponds
// to startReplication. The command table is aligned with spaces, so its columns line up only in a
// fixed-width font, and continuation lines must keep the same indent.
QString helpKlicniParametri() {
    return QStringLiteral(
        "KLICNI PARAMETRI\n"
        "\n"
        "palvin\n"
        "    Interaktivno delo: prijava, nato priprava ali osveževanje iz menija.\n"
        "palvin UKAZ [beseda2] [beseda3] [beseda4] [mapa] [mapaLog]\n"
        "    En ukaz brez nadzora, na primer:  palvin REFRESH SKS,OBR\n"
        "    Prijava z nastavitvami (okno za prijavo, če program teče na zaslonu).\n"
        "palvin @ukaznaDatoteka [izvor] [cilj] [oznake] [mapa] [mapaLog]\n"
        "    Ukazi iz ukazne datoteke, brez nadzora.\n"
        "\n"
        "1  UKAZ ali @ime ukazne datoteke. Datoteka, katere ime se začne z MU_, vklopi način\n"
        "   z več instalacijami (ukazi tečejo za vsako instalacijo iz ARDA_UTIL.ARDA_INSTALATIONS).\n"
        "2  en ukaz: druga beseda; datoteka: baza, ki nadomesti XXXXXS v vrsticah CONNECT (NULL: brez).\n"
        "3  en ukaz: tretja beseda; datoteka: baza za vse druge oznake XXXXX... (NULL: brez).\n"
        "4  en ukaz: četrta beseda; datoteka: oznake pogojnih vrstic, na primer AB.\n"
        "   Oznaka ALL ne izvede nobene pogojne vrstice.\n"
        "5  mapa za datoteke in za dnevnik (namesto nastavitev).\n"
        "6  mapa za dnevnik.\n"
        "\n"
        "UKAZNA DATOTEKA: en ukaz v vrstici, besede ločene s presledki.\n"
        "# besedilo                      komentar\n"
        "CONNECT uporabnik geslo baza    prijava; geslo je besedilo z vsaj dvema znakoma,\n"
        "                                sicer shranjeno geslo uporabnika ali geslo 1 do 4 iz nastavitev\n"
        "LARGERB ON | OFF                velik rollback segment (ON se na koncu izklopi sam)\n"
        "REFRESH seznam                  osveži naštete: SKS, OBR, PARAM, ANALIZEHC, GRUPE, PALETE,\n"
        "                                GRUPE023 ali splošne tabele (ime.str v mapi za datoteke)\n"
        "PREPARE seznam                  pripravi naštete: SKS, OBR, PARAM, GRUPE, PALETE ali splošne\n"
        "                                tabele; splošna tabela s filtrom: KA100 \"pogoj\"\n"
        "SQL 'stavek'                    izvede stavek (brez prvega in zadnjega znaka), brez potrditve\n"
        "REPLIKACIJA                     replikacijske mape; pripravljajo se le spremembe od zadnjega\n"
        "                                osveževanja brez napak\n"
        "/OZNAKA_UKAZ seznam mapa        pogojna vrstica: izvede se, če je OZNAKA v parametru 4;\n"
        "                                tretja beseda je mapa datotek\n"
        "Seznam: imena, ločena z vejicami; za prvim imenom največ 100 znakov. Vrstica ima za\n"
        "ukazom največ 500 znakov. Daljša vrstica ali seznam se ne izvede niti delno (filtru bi\n"
        "manjkal narekovaj, stavku pogoj): zapiše se v dnevnik in šteje kot napaka. Enako pogojna\n"
        "vrstica brez oznake (/_UKAZ).\n"
        "\n"
        "Brez nadzora program ne čaka na nikogar: obvestila gredo v dnevnik (ARDA_SYS.LOG\n"
        "ali DEZ_<shema>.LOG v mapi za dnevnik) in na standardni izhod za napake,\n"
        "na vprašanja odgovori sam. Neuspela prijava konča izvajanje; razlog strežnika je\n"
        "v vrstici za \"NEDOVOLJEN DOSTOP\".\n"
        "\n"
        "IZHODNE KODE\n"
        "0  vsi ukazi so uspeli\n"
        "1  vsaj en ukaz ni uspel ali ni bil izveden ali je prenos naštel napake; ostali ukazi\n"
        "   so se izvedli\n"
        "2  izvajanje je prekinjeno: prijava ni uspela ali je napaka ustavila ukaz\n"
        "3  ukazne datoteke ni mogoče brati; izvedlo se ni nič\n");
}

// The folder for files is currSaveDir of DezFolders, which starts from the settings and may be
// replaced by call parameter 5 or by replication. The promise about rows changed since the last
// error-free refresh rests on the times kept in LastRefreshes; a kind without such a refresh has
// the time 1.1.1900. The date format shown here has seconds because it describes the transferred
// values, while the bookkeeping times stop at minutes.
QString helpPriprava() {
    return QStringLiteral(
        "PRIPRAVA PODATKOV (Oracle -> DBF)\n"
        "\n"
        "Priprava bere izvorno bazo in piše datoteke DBF v mapo za datoteke (nastavitev\n"
        "\"Pot za datoteke\" ali klicni parameter 5).\n"
        "\n"
        "Splošne tabele: tabelo opisuje strukturna datoteka (ime.str) s ključi in stolpci;\n"
        "\"Kreiranje strukture za splošne tabele\" jo predlaga iz slovarja baze. Filter omeji\n"
        "vrstice (pogoj SQL). V replikaciji se pripravijo le vrstice, spremenjene od zadnjega\n"
        "osveževanja brez napak.\n"
        "Skupni šifranti, obrazci, parametri, grupe in aktivnosti, palete, analize medicinskih\n"
        "podatkov in grupe 023 imajo vsak svojo stran.\n"
        "\n"
        "Vse vrednosti potujejo kot besedilo: števila in datumi (DD.MM.YYYY HH24:MI:SS) v\n"
        "znakovnih poljih, dolga besedila v poljih M v datoteki DBT.\n"
        "\"Prekini\" ustavi prenos po tekoči vrstici.\n");
}

// The bookkeeping row described here is the one RefreshRecord::shranivPALVIN inserts, and the
// condition about the table is the probe made in DezLogOn::loggedOn: when it fails, no row is
// written. The marks N and D matter beyond display, because loadLastRefreshes counts only rows
// marked N as error-free. A refresh recorded with D therefore does not move the time from which
// replication prepares changes.
QString helpOsvezevanje() {
    return QStringLiteral(
        "OSVEŽEVANJE (DBF -> Oracle)\n"
        "\n"
        "Osveževanje bere datoteke DBF iz mape za datoteke, ko je program prijavljen v ciljno\n"
        "bazo. Vrstice, ki jih v bazi ni, vstavi, vrstice, ki se razlikujejo, popravi; vsak\n"
        "stavek potrdi posebej. Šteje prebrane, nove, popravljene in napačne vrstice.\n"
        "\n"
        "Samo preverjanje: prenos pokaže razlike, v bazo ne piše.\n"
        "\"Prekini\" ustavi prenos po tekoči vrstici.\n"
        "\n"
        "Na koncu doda povzetek v dnevnik (ARDA_SYS.LOG v mapi za dnevnik; v načinu z več\n"
        "instalacijami DEZ_<shema>.LOG) in, če baza ima tabelo ARDA_UTIL.PALVIN, vrstico\n"
        "z vrsto osveževanja, časom, trajanjem in oznako napak (N brez napak, D z napakami).\n"
        "Vrstica dnevnika: datum  REFRESH: uporabnik  tabela  INS:nove  UPD:popravljene  ERR:napake\n"
        "\n"
        "V replikaciji (nastavitev ali ukaz REPLIKACIJA) se uporabljajo replikacijske mape,\n"
        "sprožilci ciljne tabele pa so med osveževanjem izklopljeni in se vedno znova vklopijo.\n");
}

} // namespace zu::palvin
