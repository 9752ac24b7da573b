<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Dialog</name>
    <message>
        <source>Http authentication required</source>
        <translation>Authentification HTTP requise</translation>
    </message>
    <message>
        <source>You need to supply a Username and a Password to access this site</source>
        <translation>Un nom d&apos;utilisateur et un mot de passe sont nécessaires pour accéder à ce site</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Nom d&apos;utilisateur&#xa0;:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe&#xa0;:</translation>
    </message>
    <message>
        <source>Site:</source>
        <translation>Site&#xa0;:</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 sur %2</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Download Progress</source>
        <translation>Progression du téléchargement</translation>
    </message>
    <message>
        <source>Downloading %1 ...</source>
        <translation>Téléchargement de %1…</translation>
    </message>
</context>
<context>
    <name>RunDirectory</name>
    <message>
        <source>its lock file %1 could not be written</source>
        <translation>son fichier de verrou %1 n&apos;a pas pu être écrit</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Please enter the URL of a file you want to download.

</source>
        <translation>Veuillez saisir l&apos;URL du fichier à télécharger.

</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>HTTP</source>
        <translation>HTTP</translation>
    </message>
    <message>
        <source>&amp;URL:</source>
        <translation>&amp;URL&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;Download directory:</source>
        <translation>&amp;Dossier de téléchargement&#xa0;:</translation>
    </message>
    <message>
        <source>Default &amp;file:</source>
        <translation>&amp;Fichier par défaut&#xa0;:</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>SSL Errors</source>
        <translation>Erreurs SSL</translation>
    </message>
    <message>
        <source>Invalid URL: %1: %2</source>
        <translation>URL non valide&#xa0;: %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Overwrite Existing File</source>
        <translation>Remplacer le fichier existant</translation>
    </message>
    <message>
        <source>There already exists a file called %1%2.Overwrite?</source>
        <translation>Un fichier nommé %1%2 existe déjà. Le remplacer&#xa0;?</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>Impossible d&apos;enregistrer le fichier %1&#xa0;: %2.</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred:
%1</source>
        <translation>Une ou plusieurs erreurs SSL se sont produites&#xa0;:
%1</translation>
    </message>
    <message>
        <source>Unable to write %1: %2</source>
        <translation>Impossible d&apos;écrire %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>No data received for %1 seconds</source>
        <translation>Aucune donnée reçue depuis %1 secondes</translation>
    </message>
    <message>
        <source>Downloaded %1 bytes to %2
in
%3</source>
        <translation>%1 octets téléchargés dans %2
sous
%3</translation>
    </message>
    <message>
        <source>Download failed:
%1.</source>
        <translation>Échec du téléchargement&#xa0;:
%1.</translation>
    </message>
    <message>
        <source>The signature could not be downloaded: %1</source>
        <translation>Impossible de télécharger la signature&#xa0;: %1</translation>
    </message>
    <message>
        <source>The update could not be downloaded. Please check your internet connection and try again later.</source>
        <translation>La mise à jour n&apos;a pas pu être téléchargée. Vérifiez votre connexion Internet et réessayez plus tard.</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1&#xa0;: %2.</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>Téléchargement annulé.</translation>
    </message>
    <message>
        <source>Too many redirects (more than %1)</source>
        <translation>Trop de redirections (plus de %1)</translation>
    </message>
    <message>
        <source>Redirect to a non-HTTP address refused</source>
        <translation>Redirection vers une adresse non HTTP refusée</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Recherche de mise à jour</translation>
    </message>
    <message>
        <source>New software version (%1) detected, would you like to update automatically?</source>
        <translation>Nouvelle version du logiciel (%1) détectée. Voulez-vous effectuer la mise à jour automatiquement&#xa0;?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Visit website</source>
        <translation>Visiter le site web</translation>
    </message>
    <message>
        <source>The update %1 is not available for download yet. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>La mise à jour %1 n&apos;est pas encore disponible au téléchargement. Réessayez plus tard. Si le problème persiste, contactez l&apos;éditeur.</translation>
    </message>
    <message>
        <source>The server&apos;s listing %1 names no file %2.</source>
        <translation>La liste de fichiers %1 du serveur ne contient aucun fichier %2.</translation>
    </message>
    <message>
        <source>The installer does not contain %1.</source>
        <translation>Le programme d&apos;installation ne contient pas %1.</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>Impossible de démarrer %1.</translation>
    </message>
    <message>
        <source>

Archiver output:
%1</source>
        <translation>

Sortie de l&apos;archiveur&#xa0;:
%1</translation>
    </message>
    <message>
        <source>The update could not be installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>La mise à jour n&apos;a pas pu être installée. Réessayez plus tard. Si le problème persiste, contactez l&apos;éditeur.</translation>
    </message>
    <message>
        <source>The update could not be checked for authenticity, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>L&apos;authenticité de la mise à jour n&apos;a pas pu être vérifiée, elle n&apos;a donc pas été installée. Réessayez plus tard. Si le problème persiste, contactez l&apos;éditeur.</translation>
    </message>
    <message>
        <source>Unable to create a directory for the downloads in %1: %2.</source>
        <translation>Impossible de créer un dossier pour les téléchargements dans %1&#xa0;: %2.</translation>
    </message>
    <message>
        <source>%1 is larger than %2 bytes</source>
        <translation>%1 dépasse %2 octets</translation>
    </message>
    <message>
        <source>Redirect from https to plain http refused</source>
        <translation>Redirection de https vers http non chiffré refusée</translation>
    </message>
    <message>
        <source>The signature file is malformed (%1)</source>
        <translation>Le fichier de signature est mal formé (%1)</translation>
    </message>
    <message>
        <source>The archive could not be read: %1</source>
        <translation>Impossible de lire l&apos;archive&#xa0;: %1</translation>
    </message>
    <message>
        <source>The archive does not match its signature</source>
        <translation>L&apos;archive ne correspond pas à sa signature</translation>
    </message>
    <message>
        <source>The signature library could not be started</source>
        <translation>Impossible de démarrer la bibliothèque de signature</translation>
    </message>
    <message>
        <source>The compiled-in public key is malformed</source>
        <translation>La clé publique intégrée est mal formée</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>trop volumineux</translation>
    </message>
    <message>
        <source>not four lines</source>
        <translation>pas quatre lignes</translation>
    </message>
    <message>
        <source>no untrusted comment</source>
        <translation>aucun commentaire non fiable</translation>
    </message>
    <message>
        <source>bad signature line</source>
        <translation>ligne de signature non valide</translation>
    </message>
    <message>
        <source>The signature uses minisign&apos;s legacy algorithm; only prehashed signatures are accepted</source>
        <translation>La signature utilise l&apos;ancien algorithme de minisign&#xa0;; seules les signatures préhachées sont acceptées</translation>
    </message>
    <message>
        <source>unknown signature algorithm</source>
        <translation>algorithme de signature inconnu</translation>
    </message>
    <message>
        <source>no trusted comment</source>
        <translation>aucun commentaire de confiance</translation>
    </message>
    <message>
        <source>bad global signature line</source>
        <translation>ligne de signature globale non valide</translation>
    </message>
    <message>
        <source>The signature names no single file</source>
        <translation>La signature ne désigne pas un fichier unique</translation>
    </message>
    <message>
        <source>The signature is for %1, not for %2</source>
        <translation>La signature concerne %1, et non %2</translation>
    </message>
    <message>
        <source>The trusted comment does not match its signature</source>
        <translation>Le commentaire de confiance ne correspond pas à sa signature</translation>
    </message>
    <message>
        <source>The signature file could not be read: %1</source>
        <translation>Impossible de lire le fichier de signature&#xa0;: %1</translation>
    </message>
    <message>
        <source>The updater could not make a folder for its downloads. Please check that you may write to your temporary folder and that it has free space, then try again.</source>
        <translation>Le programme de mise à jour n&apos;a pas pu créer de dossier pour ses téléchargements. Vérifiez que vous avez le droit d&apos;écrire dans votre dossier temporaire et qu&apos;il reste de la place, puis réessayez.</translation>
    </message>
    <message>
        <source>The update is not on the server. The vendor may not have finished publishing it yet. Please try again later, or contact the vendor if this keeps happening.</source>
        <translation>La mise à jour ne se trouve pas sur le serveur. L&apos;éditeur n&apos;a peut-être pas encore fini de la publier. Réessayez plus tard, ou contactez l&apos;éditeur si le problème persiste.</translation>
    </message>
    <message>
        <source>The update server answered with an error (%1), so the update could not be downloaded. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Le serveur de mise à jour a répondu par une erreur (%1)&#xa0;: la mise à jour n&apos;a donc pas pu être téléchargée. Réessayez plus tard. Si le problème persiste, contactez l&apos;éditeur.</translation>
    </message>
    <message>
        <source>a redirect the updater does not follow</source>
        <translation>une redirection que le programme de mise à jour ne suit pas</translation>
    </message>
    <message>
        <source>The downloaded update did not pass the authenticity check, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>La mise à jour téléchargée n&apos;a pas passé la vérification d&apos;authenticité, elle n&apos;a donc pas été installée. Réessayez plus tard. Si le problème persiste, contactez l&apos;éditeur.</translation>
    </message>
    <message>
        <source>The server did not continue the download at byte %1 (HTTP %2, Content-Range %3)</source>
        <translation>Le serveur n&apos;a pas repris le téléchargement à l&apos;octet %1 (HTTP %2, Content-Range %3)</translation>
    </message>
    <message>
        <source>The server sent the file encoded as %1, though asked for it as stored</source>
        <translation>Le serveur a envoyé le fichier encodé en %1, alors qu&apos;il était demandé tel quel</translation>
    </message>
    <message>
        <source>The server answered a range with HTTP status %1</source>
        <translation>Le serveur a répondu à une plage avec le statut HTTP %1</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes it announced</source>
        <translation>Le serveur a envoyé plus que les %1 octets annoncés</translation>
    </message>
    <message>
        <source>The connection closed after %1 of %2 bytes</source>
        <translation>La connexion s&apos;est fermée après %1 octets sur %2</translation>
    </message>
    <message>
        <source>The disk is full: there is not enough free space in %1 to download the update. Please free some space on that disk and try again.</source>
        <translation>Le disque est plein&#xa0;: il n&apos;y a pas assez d&apos;espace libre dans %1 pour télécharger la mise à jour. Veuillez libérer de l&apos;espace sur ce disque et réessayer.</translation>
    </message>
    <message>
        <source>%1 bytes to write, %2 bytes may be written</source>
        <translation>%1 octets à écrire, %2 octets peuvent être écrits</translation>
    </message>
    <message>
        <source>%1 more bytes would leave too little free space</source>
        <translation>%1 octets de plus laisseraient trop peu d&apos;espace libre</translation>
    </message>
    <message>
        <source>Not complete %1 seconds after the request</source>
        <translation>Incomplet %1 secondes après la requête</translation>
    </message>
    <message>
        <source>The server answered that %1 is unchanged, but no copy of it is kept</source>
        <translation>Le serveur a répondu que %1 n&apos;a pas changé, mais aucune copie n&apos;en est conservée</translation>
    </message>
    <message>
        <source>The signature was made with a key this program does not trust</source>
        <translation>La signature a été faite avec une clé à laquelle ce programme ne fait pas confiance</translation>
    </message>
    <message>
        <source>Two compiled-in public keys share a key id</source>
        <translation>Deux clés publiques intégrées ont le même identifiant</translation>
    </message>
    <message>
        <source>%1 does not match its signature</source>
        <translation>%1 ne correspond pas à sa signature</translation>
    </message>
    <message>
        <source>Updates on this computer are managed by your organization.</source>
        <translation>Les mises à jour de cet ordinateur sont gérées par votre organisation.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Détails</translation>
    </message>
    <message numerus="yes">
        <source>The updater could not make sure that %1 is up to date: for %n days the update server has offered no current update list. The installed version keeps working. If this goes on, contact the vendor.</source>
        <translation>
            <numerusform>Le programme de mise à jour n&apos;a pas pu vérifier que %1 est à jour : depuis %n jour, le serveur de mise à jour ne propose aucune liste de mises à jour valide. La version installée continue de fonctionner. Si cela persiste, contactez l&apos;éditeur.</numerusform>
            <numerusform>Le programme de mise à jour n&apos;a pas pu vérifier que %1 est à jour : depuis %n jours, le serveur de mise à jour ne propose aucune liste de mises à jour valide. La version installée continue de fonctionner. Si cela persiste, contactez l&apos;éditeur.</numerusform>
        </translation>
    </message>
    <message>
        <source>The server names a file of %1 bytes, not the %2 bytes signed for</source>
        <translation>Le serveur annonce un fichier de %1 octets, et non les %2 octets signés</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes signed for</source>
        <translation>Le serveur a envoyé plus que les %1 octets signés</translation>
    </message>
    <message>
        <source>The file has %1 bytes, not the %2 bytes signed for</source>
        <translation>Le fichier compte %1 octets, et non les %2 octets signés</translation>
    </message>
    <message>
        <source>This computer is on a metered connection.</source>
        <translation>Cet ordinateur utilise une connexion limitée.</translation>
    </message>
    <message>
        <source>The update downloads about %1 MB.</source>
        <translation>La mise à jour télécharge environ %1 Mo.</translation>
    </message>
</context>
<context>
    <name>Zip7z</name>
    <message>
        <source>The unpack was stopped.</source>
        <translation>La décompression a été interrompue.</translation>
    </message>
    <message>
        <source>The installer is neither a zip nor a 7z archive (its first bytes: %1).</source>
        <translation>Le programme d&apos;installation n&apos;est ni une archive zip ni une archive 7z (ses premiers octets : %1).</translation>
    </message>
    <message>
        <source>The archiver did not finish in time.</source>
        <translation>L&apos;archiveur ne s&apos;est pas terminé à temps.</translation>
    </message>
    <message>
        <source>The archiver %1 could not be started: %2</source>
        <translation>Impossible de démarrer l&apos;archiveur %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>The archiver crashed.</source>
        <translation>L&apos;archiveur s&apos;est arrêté de façon inattendue.</translation>
    </message>
    <message>
        <source>The archiver failed with exit code %1.
%2</source>
        <translation>L&apos;archiveur a échoué avec le code de sortie %1.
%2</translation>
    </message>
    <message>
        <source>The archiver could not be written to %1: %2</source>
        <translation>Impossible d&apos;écrire l&apos;archiveur dans %1&#xa0;: %2</translation>
    </message>
</context>
</TS>
