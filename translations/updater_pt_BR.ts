<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>Dialog</name>
    <message>
        <source>Http authentication required</source>
        <translation>Autenticação HTTP necessária</translation>
    </message>
    <message>
        <source>You need to supply a Username and a Password to access this site</source>
        <translation>Você precisa informar um nome de usuário e uma senha para acessar este site</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Nome de usuário:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Senha:</translation>
    </message>
    <message>
        <source>Site:</source>
        <translation>Site:</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 em %2</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Download Progress</source>
        <translation>Progresso do download</translation>
    </message>
    <message>
        <source>Downloading %1 ...</source>
        <translation>Baixando %1 ...</translation>
    </message>
</context>
<context>
    <name>RunDirectory</name>
    <message>
        <source>its lock file %1 could not be written</source>
        <translation>não foi possível gravar seu arquivo de bloqueio %1</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>Error</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>Please enter the URL of a file you want to download.

</source>
        <translation>Informe a URL de um arquivo que você deseja baixar.

</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Baixar</translation>
    </message>
    <message>
        <source>HTTP</source>
        <translation>HTTP</translation>
    </message>
    <message>
        <source>&amp;URL:</source>
        <translation>&amp;URL:</translation>
    </message>
    <message>
        <source>&amp;Download directory:</source>
        <translation>Pasta de &amp;downloads:</translation>
    </message>
    <message>
        <source>Default &amp;file:</source>
        <translation>&amp;Arquivo padrão:</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Sair</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 em %2</translation>
    </message>
    <message>
        <source>SSL Errors</source>
        <translation>Erros de SSL</translation>
    </message>
    <message>
        <source>Invalid URL: %1: %2</source>
        <translation>URL inválida: %1: %2</translation>
    </message>
    <message>
        <source>Overwrite Existing File</source>
        <translation>Substituir arquivo existente</translation>
    </message>
    <message>
        <source>There already exists a file called %1%2.Overwrite?</source>
        <translation>Já existe um arquivo chamado %1%2. Substituir?</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>Não foi possível salvar o arquivo %1: %2.</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred:
%1</source>
        <translation>Ocorreram um ou mais erros de SSL:
%1</translation>
    </message>
    <message>
        <source>Unable to write %1: %2</source>
        <translation>Não foi possível gravar %1: %2</translation>
    </message>
    <message>
        <source>No data received for %1 seconds</source>
        <translation>Nenhum dado recebido por %1 segundos</translation>
    </message>
    <message>
        <source>Downloaded %1 bytes to %2
in
%3</source>
        <translation>%1 bytes baixados como %2
em
%3</translation>
    </message>
    <message>
        <source>Download failed:
%1.</source>
        <translation>Falha no download:
%1.</translation>
    </message>
    <message>
        <source>The signature could not be downloaded: %1</source>
        <translation>Não foi possível baixar a assinatura: %1</translation>
    </message>
    <message>
        <source>The update could not be downloaded. Please check your internet connection and try again later.</source>
        <translation>Não foi possível baixar a atualização. Verifique sua conexão com a Internet e tente novamente mais tarde.</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>Download cancelado.</translation>
    </message>
    <message>
        <source>Too many redirects (more than %1)</source>
        <translation>Redirecionamentos demais (mais de %1)</translation>
    </message>
    <message>
        <source>Redirect to a non-HTTP address refused</source>
        <translation>Redirecionamento para um endereço não HTTP recusado</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Verificar atualizações</translation>
    </message>
    <message>
        <source>New software version (%1) detected, would you like to update automatically?</source>
        <translation>Nova versão do software (%1) detectada. Deseja atualizar automaticamente?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Não</translation>
    </message>
    <message>
        <source>Visit website</source>
        <translation>Visitar o site</translation>
    </message>
    <message>
        <source>The update %1 is not available for download yet. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>A atualização %1 ainda não está disponível para download. Tente novamente mais tarde. Se isso continuar acontecendo, entre em contato com o fornecedor.</translation>
    </message>
    <message>
        <source>The server&apos;s listing %1 names no file %2.</source>
        <translation>A listagem %1 do servidor não contém nenhum arquivo %2.</translation>
    </message>
    <message>
        <source>The installer does not contain %1.</source>
        <translation>O instalador não contém %1.</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>Não foi possível iniciar %1.</translation>
    </message>
    <message>
        <source>

Archiver output:
%1</source>
        <translation>

Saída do compactador:
%1</translation>
    </message>
    <message>
        <source>The update could not be installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Não foi possível instalar a atualização. Tente novamente mais tarde. Se isso continuar acontecendo, entre em contato com o fornecedor.</translation>
    </message>
    <message>
        <source>The update could not be checked for authenticity, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Não foi possível verificar a autenticidade da atualização, por isso ela não foi instalada. Tente novamente mais tarde. Se isso continuar acontecendo, entre em contato com o fornecedor.</translation>
    </message>
    <message>
        <source>Unable to create a directory for the downloads in %1: %2.</source>
        <translation>Não foi possível criar uma pasta para os downloads em %1: %2.</translation>
    </message>
    <message>
        <source>%1 is larger than %2 bytes</source>
        <translation>%1 é maior que %2 bytes</translation>
    </message>
    <message>
        <source>Redirect from https to plain http refused</source>
        <translation>Redirecionamento de https para http sem criptografia recusado</translation>
    </message>
    <message>
        <source>The signature file is malformed (%1)</source>
        <translation>O arquivo de assinatura está malformado (%1)</translation>
    </message>
    <message>
        <source>The archive could not be read: %1</source>
        <translation>Não foi possível ler o arquivo compactado: %1</translation>
    </message>
    <message>
        <source>The archive does not match its signature</source>
        <translation>O arquivo compactado não corresponde à sua assinatura</translation>
    </message>
    <message>
        <source>The signature library could not be started</source>
        <translation>Não foi possível iniciar a biblioteca de assinaturas</translation>
    </message>
    <message>
        <source>The compiled-in public key is malformed</source>
        <translation>A chave pública embutida está malformada</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>grande demais</translation>
    </message>
    <message>
        <source>not four lines</source>
        <translation>não tem quatro linhas</translation>
    </message>
    <message>
        <source>no untrusted comment</source>
        <translation>sem comentário não confiável</translation>
    </message>
    <message>
        <source>bad signature line</source>
        <translation>linha de assinatura inválida</translation>
    </message>
    <message>
        <source>The signature uses minisign&apos;s legacy algorithm; only prehashed signatures are accepted</source>
        <translation>A assinatura usa o algoritmo antigo do minisign; apenas assinaturas com hash prévio são aceitas</translation>
    </message>
    <message>
        <source>unknown signature algorithm</source>
        <translation>algoritmo de assinatura desconhecido</translation>
    </message>
    <message>
        <source>no trusted comment</source>
        <translation>sem comentário confiável</translation>
    </message>
    <message>
        <source>bad global signature line</source>
        <translation>linha de assinatura global inválida</translation>
    </message>
    <message>
        <source>The signature names no single file</source>
        <translation>A assinatura não indica um único arquivo</translation>
    </message>
    <message>
        <source>The signature is for %1, not for %2</source>
        <translation>A assinatura é para %1, não para %2</translation>
    </message>
    <message>
        <source>The trusted comment does not match its signature</source>
        <translation>O comentário confiável não corresponde à sua assinatura</translation>
    </message>
    <message>
        <source>The signature file could not be read: %1</source>
        <translation>Não foi possível ler o arquivo de assinatura: %1</translation>
    </message>
    <message>
        <source>The updater could not make a folder for its downloads. Please check that you may write to your temporary folder and that it has free space, then try again.</source>
        <translation>O atualizador não conseguiu criar uma pasta para seus downloads. Verifique se você pode gravar na sua pasta temporária e se ela tem espaço livre e tente novamente.</translation>
    </message>
    <message>
        <source>The update is not on the server. The vendor may not have finished publishing it yet. Please try again later, or contact the vendor if this keeps happening.</source>
        <translation>A atualização não está no servidor. Talvez o fornecedor ainda não tenha terminado de publicá-la. Tente novamente mais tarde ou entre em contato com o fornecedor se isso continuar acontecendo.</translation>
    </message>
    <message>
        <source>The update server answered with an error (%1), so the update could not be downloaded. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>O servidor de atualizações respondeu com um erro (%1), por isso não foi possível baixar a atualização. Tente novamente mais tarde. Se isso continuar acontecendo, entre em contato com o fornecedor.</translation>
    </message>
    <message>
        <source>a redirect the updater does not follow</source>
        <translation>um redirecionamento que o atualizador não segue</translation>
    </message>
    <message>
        <source>The downloaded update did not pass the authenticity check, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>A atualização baixada não passou na verificação de autenticidade, por isso não foi instalada. Tente novamente mais tarde. Se isso continuar acontecendo, entre em contato com o fornecedor.</translation>
    </message>
    <message>
        <source>The server did not continue the download at byte %1 (HTTP %2, Content-Range %3)</source>
        <translation>O servidor não continuou o download no byte %1 (HTTP %2, Content-Range %3)</translation>
    </message>
    <message>
        <source>The server sent the file encoded as %1, though asked for it as stored</source>
        <translation>O servidor enviou o arquivo codificado como %1, embora ele tenha sido pedido como armazenado</translation>
    </message>
    <message>
        <source>The server answered a range with HTTP status %1</source>
        <translation>O servidor respondeu a um intervalo com o status HTTP %1</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes it announced</source>
        <translation>O servidor enviou mais do que os %1 bytes anunciados</translation>
    </message>
    <message>
        <source>The connection closed after %1 of %2 bytes</source>
        <translation>A conexão foi fechada após %1 de %2 bytes</translation>
    </message>
    <message>
        <source>The disk is full: there is not enough free space in %1 to download the update. Please free some space on that disk and try again.</source>
        <translation>O disco está cheio: não há espaço livre suficiente em %1 para baixar a atualização. Libere espaço nesse disco e tente novamente.</translation>
    </message>
    <message>
        <source>%1 bytes to write, %2 bytes may be written</source>
        <translation>%1 bytes a gravar, %2 bytes podem ser gravados</translation>
    </message>
    <message>
        <source>%1 more bytes would leave too little free space</source>
        <translation>Mais %1 bytes deixariam pouco espaço livre</translation>
    </message>
    <message>
        <source>Not complete %1 seconds after the request</source>
        <translation>Incompleto %1 segundos após a solicitação</translation>
    </message>
    <message>
        <source>The server answered that %1 is unchanged, but no copy of it is kept</source>
        <translation>O servidor respondeu que %1 não mudou, mas nenhuma cópia dele é mantida</translation>
    </message>
    <message>
        <source>The signature was made with a key this program does not trust</source>
        <translation>A assinatura foi feita com uma chave em que este programa não confia</translation>
    </message>
    <message>
        <source>Two compiled-in public keys share a key id</source>
        <translation>Duas chaves públicas embutidas têm o mesmo ID de chave</translation>
    </message>
    <message>
        <source>%1 does not match its signature</source>
        <translation>%1 não corresponde à sua assinatura</translation>
    </message>
    <message>
        <source>Updates on this computer are managed by your organization.</source>
        <translation>As atualizações neste computador são gerenciadas pela sua organização.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Detalhes</translation>
    </message>
    <message numerus="yes">
        <source>The updater could not make sure that %1 is up to date: for %n days the update server has offered no current update list. The installed version keeps working. If this goes on, contact the vendor.</source>
        <translation>
            <numerusform>O atualizador não conseguiu confirmar que %1 está atualizado: há %n dia o servidor de atualizações não oferece uma lista de atualizações vigente. A versão instalada continua funcionando. Se isso continuar, entre em contato com o fornecedor.</numerusform>
            <numerusform>O atualizador não conseguiu confirmar que %1 está atualizado: há %n dias o servidor de atualizações não oferece uma lista de atualizações vigente. A versão instalada continua funcionando. Se isso continuar, entre em contato com o fornecedor.</numerusform>
        </translation>
    </message>
    <message>
        <source>The server names a file of %1 bytes, not the %2 bytes signed for</source>
        <translation>O servidor indica um arquivo de %1 bytes, não os %2 bytes assinados</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes signed for</source>
        <translation>O servidor enviou mais que os %1 bytes assinados</translation>
    </message>
    <message>
        <source>The file has %1 bytes, not the %2 bytes signed for</source>
        <translation>O arquivo tem %1 bytes, não os %2 bytes assinados</translation>
    </message>
    <message>
        <source>This computer is on a metered connection.</source>
        <translation>Este computador está em uma conexão limitada.</translation>
    </message>
    <message>
        <source>The update downloads about %1 MB.</source>
        <translation>A atualização baixa cerca de %1 MB.</translation>
    </message>
</context>
<context>
    <name>Zip7z</name>
    <message>
        <source>The unpack was stopped.</source>
        <translation>A descompactação foi interrompida.</translation>
    </message>
    <message>
        <source>The installer is neither a zip nor a 7z archive (its first bytes: %1).</source>
        <translation>O instalador não é um arquivo zip nem 7z (seus primeiros bytes: %1).</translation>
    </message>
    <message>
        <source>The archiver did not finish in time.</source>
        <translation>O compactador não terminou a tempo.</translation>
    </message>
    <message>
        <source>The archiver %1 could not be started: %2</source>
        <translation>Não foi possível iniciar o compactador %1: %2</translation>
    </message>
    <message>
        <source>The archiver crashed.</source>
        <translation>O compactador travou.</translation>
    </message>
    <message>
        <source>The archiver failed with exit code %1.
%2</source>
        <translation>O compactador falhou com o código de saída %1.
%2</translation>
    </message>
    <message>
        <source>The archiver could not be written to %1: %2</source>
        <translation>Não foi possível gravar o compactador em %1: %2</translation>
    </message>
</context>
</TS>
